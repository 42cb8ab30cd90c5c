// SPDX-License-Identifier: MIT
#pragma once

#include <QValidator>

class QInputMethodEvent;
class QKeyEvent;

namespace userdesk::ui {

// The modifiers that change what a key means; the keypad flag does not.
Qt::KeyboardModifiers meaningfulModifiers(const QKeyEvent* event);

// Whether a key changes a writable line edit's text: a character to insert, or an editing key
// or command (Backspace, Delete, cut, paste, undo, redo and the word and line deletions).
bool changesText(const QKeyEvent* event);
// Whether a key inserts its text into a line edit as typed input (an Alt chord included).
bool insertsText(const QKeyEvent* event);

// Characters of a text as a character column counts them: code points, a surrogate pair is one.
int characterCount(QStringView text);
// The first `count` characters of text, never half of a surrogate pair.
QStringView leftCharacters(QStringView text, int count);

// Follows an edit's input-method composition. A composition that ends without a commit (Esc in
// the input method, or its text erased) resets the input method, which would otherwise keep the
// cancelled text and commit it when the focus moves on.
class CompositionWatch {
 public:
  // Call after the edit has handled event.
  void follow(const QInputMethodEvent* event);

 private:
  bool composing_ = false;
};

// Keeps a line edit's text within a number of characters. What the user inserts is cut at the
// last whole character that fits; a change that still leaves the text too long (an over-long
// value shown, then edited) is refused, so nothing the edit shows is dropped when it is written.
class InputLimit : public QValidator {
  Q_OBJECT

 public:
  explicit InputLimit(QObject* parent = nullptr) : QValidator(parent) {}

  // 0: no limit.
  int limit() const { return limit_; }
  void setLimit(int characters) { limit_ = characters; }
  // The text before the change now being validated; the edit keeps it up to date.
  void setPrevious(const QString& text) { previousCount_ = characterCount(text); }

  State validate(QString& input, int& position) const override;

 private:
  int limit_ = 0;
  int previousCount_ = 0;
};

}  // namespace userdesk::ui
