// SPDX-License-Identifier: MIT
#include "ui/controls/edit_input.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace userdesk::ui {

Qt::KeyboardModifiers meaningfulModifiers(const QKeyEvent* event) {
  // Drops the keypad and group-switch flags, so that a key on the numeric pad compares equal to
  // its twin on the main block.
  return event->modifiers() &
         (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool changesText(const QKeyEvent* event) {
  static const QKeySequence::StandardKey editing[] = {QKeySequence::Undo,
                                                      QKeySequence::Redo,
                                                      QKeySequence::Cut,
                                                      QKeySequence::Paste,
                                                      QKeySequence::Delete,
                                                      QKeySequence::Backspace,
                                                      QKeySequence::DeleteStartOfWord,
                                                      QKeySequence::DeleteEndOfWord,
                                                      QKeySequence::DeleteEndOfLine,
                                                      QKeySequence::DeleteCompleteLine};
  for (QKeySequence::StandardKey key : editing)
    if (event->matches(key)) return true;
  // Catches these two keys with modifiers that the platform's standard bindings don't list.
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) return true;
  return insertsText(event);
}

bool insertsText(const QKeyEvent* event) {
  // What the line edit itself accepts as typed input.
  const QString text = event->text();
  if (text.isEmpty()) return false;
  const QChar c = text.front();
  // Format characters such as the zero-width non-joiner are accepted ahead of the modifier test,
  // so they count as text even with Ctrl held.
  if (c.category() == QChar::Other_Format) return true;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // The comparison is exact, so Ctrl+Alt, which some layouts use as AltGr to type characters, is
  // not rejected.
  if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
    return false;
  return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
         (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

int characterCount(QStringView text) {
  // Counts a surrogate pair as one character and a lone surrogate as one too: "A" plus an emoji is
  // three UTF-16 units but two characters.
  int count = 0;
  for (qsizetype i = 0; i < text.size(); ++i, ++count)
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
  return count;
}

QStringView leftCharacters(QStringView text, int count) {
  // end moves in UTF-16 units while taken counts characters, so the cut never splits a pair; a
  // count of zero or less gives an empty view.
  qsizetype end = 0;
  for (int taken = 0; taken < count && end < text.size(); ++taken)
    end += text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate()
               ? 2
               : 1;
  return text.left(end);
}

QValidator::State InputLimit::validate(QString& input, int& position) const {
  const int count = characterCount(input);
  if (limit_ <= 0 || count <= limit_) return Acceptable;
  // The inserted text ends at the cursor: drop its last characters until the text fits.
  int excess = qMin(count - limit_, count - previousCount_);
  QString fitted = input;
  int cursor = position;
  // With limit 5, four characters before and "abXYZcd" now with the cursor at 5, excess is min(2,
  // 3) = 2: Z and Y go, leaving "abXcd" with the cursor at 3.
  while (excess > 0 && cursor > 0) {
    // A pair is removed whole, as one character, since half of it would be invalid text.
    const bool pair =
        cursor >= 2 && fitted[cursor - 1].isLowSurrogate() && fitted[cursor - 2].isHighSurrogate();
    const int width = pair ? 2 : 1;
    fitted.remove(cursor - width, width);
    cursor -= width;
    --excess;
  }
  // Input and position are assigned only after this test, so an Invalid result leaves both as they
  // came.
  if (characterCount(fitted) > limit_) return Invalid;
  input = fitted;
  position = cursor;
  return Acceptable;
}

void CompositionWatch::follow(const QInputMethodEvent* event) {
  // Saved before composing_ is overwritten, because the test below needs the change from composing
  // to not composing.
  const bool wasComposing = composing_;
  composing_ = !event->preeditString().isEmpty();
  // A composition that ends without committing text resets the input method; one that commits does
  // not.
  if (wasComposing && !composing_ && event->commitString().isEmpty())
    QGuiApplication::inputMethod()->reset();
}

}  // namespace userdesk::ui
