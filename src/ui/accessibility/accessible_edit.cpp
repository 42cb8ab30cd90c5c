// SPDX-License-Identifier: MIT
#include "ui/accessibility/accessible_edit.h"

#include <QFontMetrics>
#include <QLineEdit>

namespace userdesk::ui {

// acceptsTyping must hold a callable, because state() invokes it without a test, and whatever it
// captures must live as long as this interface.
AccessibleEdit::AccessibleEdit(QLineEdit* edit, std::function<bool()> acceptsTyping)
    : QAccessibleWidget(edit, QAccessible::EditableText),
      acceptsTyping_(std::move(acceptsTyping)) {}

QLineEdit* AccessibleEdit::edit() const {
  return static_cast<QLineEdit*>(widget());
}

QString AccessibleEdit::shownText() const {
  // Under NoEcho the displayed text is empty, so not even the length of the input is given. The
  // value, the character count and the ranges all come from here and therefore agree with each
  // other.
  return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : edit()->displayText();
}

// A masked edit offers no text interface: Qt's line edit reports every insertion and removal
// with the real characters, and the bridge passes them on only for objects that have one.
void* AccessibleEdit::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) {
    // The echo mode is read on each request, so an edit that switches to a masked mode stops
    // offering the interface.
    if (edit()->echoMode() != QLineEdit::Normal) return nullptr;
    // The result travels as void*, so the cast to the exact base is needed: the text interface is
    // the second base and its address differs from that of the object.
    return static_cast<QAccessibleTextInterface*>(this);
  }
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State AccessibleEdit::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.editable = true;
  state.selectableText = true;
  state.readOnly = !acceptsTyping_();
  if (edit()->echoMode() != QLineEdit::Normal) state.passwordEdit = true;
  return state;
}

QString AccessibleEdit::text(QAccessible::Text kind) const {
  if (kind == QAccessible::Value) return shownText();
  return QAccessibleWidget::text(kind);
}

void AccessibleEdit::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  // A line edit has at most one selection, so index 0 is the only one answered. Otherwise the
  // caller gets the empty range 0 to 0 set above.
  if (selectionIndex != 0 || !edit()->hasSelectedText()) return;
  *startOffset = edit()->selectionStart();
  *endOffset = edit()->selectionEnd();
}

int AccessibleEdit::selectionCount() const {
  return edit()->hasSelectedText() ? 1 : 0;
}

void AccessibleEdit::addSelection(int startOffset, int endOffset) {
  // With a single selection possible, adding one replaces the one that exists.
  setSelection(0, startOffset, endOffset);
}

void AccessibleEdit::removeSelection(int selectionIndex) {
  if (selectionIndex == 0) edit()->deselect();
}

void AccessibleEdit::setSelection(int selectionIndex, int startOffset, int endOffset) {
  // QLineEdit takes a start and a length: offsets 2 and 5 become start 2, length 3. Reversed
  // offsets 5 and 2 give length -3, which selects backwards and leaves the caret at 2.
  if (selectionIndex == 0) edit()->setSelection(startOffset, endOffset - startOffset);
}

int AccessibleEdit::cursorPosition() const {
  return edit()->cursorPosition();
}

void AccessibleEdit::setCursorPosition(int position) {
  edit()->setCursorPosition(position);
}

QString AccessibleEdit::text(int startOffset, int endOffset) const {
  // The end offset is exclusive: 1 to 3 of "abcd" is "bc". A reversed range gives an empty string,
  // since mid() would read a negative length as "up to the end".
  if (startOffset > endOffset) return QString();
  return shownText().mid(startOffset, endOffset - startOffset);
}

int AccessibleEdit::characterCount() const {
  return int(shownText().size());
}

// From the shown text's advance; the edit's own horizontal scrolling is not known here.
QRect AccessibleEdit::characterRect(int offset) const {
  const QString shown = shownText();
  // The position after the last character is a valid caret position but has no character, so it
  // gives an empty rectangle too.
  if (offset < 0 || offset >= shown.size()) return QRect();
  const QFontMetrics metrics(edit()->font());
  const QRect area = edit()->contentsRect();
  const int x = area.left() + 2 + metrics.horizontalAdvance(shown.left(offset));
  // One line of text is centred vertically: with contents 24 pixels high and a font height of 16,
  // it starts 4 pixels below the top.
  const QRect local(x, area.top() + (area.height() - metrics.height()) / 2,
                    metrics.horizontalAdvance(shown.at(offset)), metrics.height());
  return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
}

int AccessibleEdit::offsetAtPoint(const QPoint& point) const {
  return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
}

void AccessibleEdit::scrollToSubstring(int startIndex, int) {
  // Moving the caret is what makes the line edit scroll. It also drops an existing selection, and
  // the end index is not used.
  edit()->setCursorPosition(startIndex);
}

QString AccessibleEdit::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = offset;
  return QString();
}

}  // namespace userdesk::ui
