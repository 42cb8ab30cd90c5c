// SPDX-License-Identifier: MIT
#include "ui/grid/grid_cell_editor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

#include "ui/controls/edit_input.h"
#include "ui/controls/event_errors.h"
#include "ui/grid/db_grid.h"

namespace userdesk::ui {

bool isPrintableKey(const QKeyEvent* event) {
  if (meaningfulModifiers(event) & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return false;
  const QString text = event->text();
  if (text.isEmpty()) return false;
  // Keys such as Enter, Backspace and Esc can carry a control character as their text; one such
  // character is enough to reject the key.
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  }
  return true;
}

namespace {

// Shift+Insert counts as paste even where the platform's standard paste keys do not include it.
bool isPaste(const QKeyEvent* event) {
  return event->matches(QKeySequence::Paste) ||
         (event->key() == Qt::Key_Insert && meaningfulModifiers(event) == Qt::ShiftModifier);
}

}  // namespace

bool isTextChangingKey(const QKeyEvent* event) {
  return changesText(event) || isPaste(event);
}

// The edit has no frame, so it can sit flush over a cell, and starts hidden. The context menu and
// drag and drop are off because they could change the text without passing through handleKey and
// its request for edit state.
GridCellEditor::GridCellEditor(TDBGrid& grid, QWidget* parent) : QLineEdit(parent), grid_(grid) {
  setFrame(false);
  setContextMenuPolicy(Qt::PreventContextMenu);
  setAcceptDrops(false);
  setDragEnabled(false);
  hide();
}

bool GridCellEditor::event(QEvent* event) {
  // Tab and Shift+Tab move between cells; the toolkit would move the focus instead.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QLineEdit::event(event);
}

void GridCellEditor::keyPressEvent(QKeyEvent* event) {
  // Every key ends here: nothing the edit leaves over reaches the grid a second time.
  event->accept();
  reportingErrors(this, [this, event] { handleKey(event); });
}

// The grid gets the key first. Keys that leave the text alone, such as cursor movement, need no
// edit state; the others change the text only after the grid has granted it.
void GridCellEditor::handleKey(QKeyEvent* event) {
  if (grid_.editorKey(event)) return;
  if (!isTextChangingKey(event)) {
    QLineEdit::keyPressEvent(event);
    // QLineEdit ignores keys it has no use for, and an ignored key would travel on to the parent
    // widget.
    event->accept();
    return;
  }
  if (!grid_.requestCellEdit()) return;
  if (isPaste(event)) {
    insertWithinLimit(QGuiApplication::clipboard()->text());
  } else if (insertsText(event)) {
    // Typed and pasted text goes through the limit; the remaining text-changing keys, such as
    // Backspace, are left to the edit.
    insertWithinLimit(event->text());
  } else {
    QLineEdit::keyPressEvent(event);
  }
  event->accept();
}

// Selected characters count as free, since the insertion replaces them: with a limit of 10, 8
// characters and 3 of them selected, the room is 10 - (8 - 3) = 5. The result is negative when the
// text is already too long, so the caller clamps it.
int GridCellEditor::roomFor() const {
  if (maxCharacters_ <= 0) return INT_MAX;
  return maxCharacters_ - (characterCount(text()) - characterCount(selectedText()));
}

void GridCellEditor::insertWithinLimit(const QString& text) {
  const QString fitting = leftCharacters(text, qMax(0, roomFor())).toString();
  // With a selection the call goes ahead even for an empty text, because insert() then deletes the
  // selection.
  if (fitting.isEmpty() && !hasSelectedText()) return;
  insert(fitting);
}

// Composed input asks for edit state as a key does; what it commits stops at the limit.
void GridCellEditor::inputMethodEvent(QInputMethodEvent* event) {
  reportingErrors(this, [this, event] { handleInput(event); });
}

void GridCellEditor::handleInput(QInputMethodEvent* event) {
  // An event that carries neither text nor a replacement does not put the row into edit state.
  const bool changes = !event->commitString().isEmpty() || !event->preeditString().isEmpty() ||
                       event->replacementLength() != 0;
  if (changes && !grid_.requestCellEdit()) {
    event->ignore();
    return;
  }
  QLineEdit::inputMethodEvent(event);
  composition_.follow(event);
  if (maxCharacters_ > 0 && characterCount(text()) > maxCharacters_) {
    // setText() moves the caret to the end, so it is kept and put back. With a limit of 5,
    // committing "xy" after the "a" of "abcd" gives "axybcd", which is cut to "axybc" with the
    // caret still at 3.
    const int caret = cursorPosition();
    setText(leftCharacters(text(), maxCharacters_).toString());
    setCursorPosition(qMin(caret, int(text().size())));
  }
}

// The middle button's paste of the selection would bypass the edit request: it does nothing.
void GridCellEditor::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) return;
  QLineEdit::mousePressEvent(event);
}

// On platforms with a mouse selection the edit pastes on release, so the release is held back as
// well as the press.
void GridCellEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) return;
  QLineEdit::mouseReleaseEvent(event);
}

void GridCellEditor::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  grid_.focusLeaving();
}

}  // namespace userdesk::ui
