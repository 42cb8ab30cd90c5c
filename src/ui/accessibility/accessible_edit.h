// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

#include <functional>

class QLineEdit;

namespace userdesk::ui {

// What a screen reader reads of a one-line edit: its text, caret and selection. A masked edit
// gives only its mask as its value, and no text at all: the changes Qt reports for a line edit
// carry the characters typed or removed, which must not reach a screen reader. It is read-only only
// when typing could not change the text, which the owner decides: a bound edit is write-protected
// until a keystroke starts an edit, yet typing into it works.
class AccessibleEdit : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  AccessibleEdit(QLineEdit* edit, std::function<bool()> acceptsTyping);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;
  QString text(QAccessible::Text kind) const override;

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

 protected:
  QLineEdit* edit() const;
  // The text as the edit shows it: a masked edit's mask characters, never the text typed.
  QString shownText() const;

 private:
  std::function<bool()> acceptsTyping_;
};

}  // namespace userdesk::ui
