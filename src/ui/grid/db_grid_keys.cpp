// SPDX-License-Identifier: MIT
// The grid's keys and the row and column rules they run.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include "data/ado_table.h"
#include "data/field.h"
#include "ui/accessibility/accessible_grid.h"
#include "ui/controls/edit_input.h"
#include "ui/dialogs/confirm_delete.h"
#include "ui/grid/db_grid.h"
#include "ui/grid/db_grid_link.h"
#include "ui/grid/grid_cell_editor.h"

namespace userdesk::ui {

using namespace data;

void TDBGrid::handleKey(QKeyEvent* event) {
  TADOTable* table = openTable();
  if (!table || columns_.isEmpty()) return;
  const Qt::KeyboardModifiers modifiers = meaningfulModifiers(event);
  if (modifiers & Qt::ControlModifier) {
    handleControlKey(event->key());
    return;
  }
  const bool alt = modifiers & Qt::AltModifier;
  switch (event->key()) {
    case Qt::Key_Up:
      upRule();
      break;
    case Qt::Key_Down:
      downRule();
      break;
    case Qt::Key_PageUp:
      table->moveBy(-visibleRowCount());
      break;
    case Qt::Key_PageDown:
      table->moveBy(visibleRowCount());
      break;
    case Qt::Key_Left:
      selectColumn(neighbourColumn(currentColumn_, false));
      break;
    case Qt::Key_Right:
      selectColumn(neighbourColumn(currentColumn_, true));
      break;
    case Qt::Key_Home:
      selectColumn(firstVisibleColumn());
      break;
    case Qt::Key_End:
      selectColumn(lastVisibleColumn());
      break;
    case Qt::Key_Tab:
      if (!alt) tabRule(!(modifiers & Qt::ShiftModifier));
      break;
    case Qt::Key_Backtab:
      if (!alt) tabRule(false);
      break;
    case Qt::Key_Escape:
      escRule();
      break;
    case Qt::Key_Insert:
      if (modifiers == Qt::NoModifier && table->canModify()) table->insert();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      writePendingText();
      showEditor(EditorSelection::All);
      break;
    case Qt::Key_F2:
      showEditor(EditorSelection::CaretAtEnd);
      break;
    default:
      // A character or Backspace opens the editor with the whole text selected, so that it
      // replaces the cell's text.
      if (event->key() == Qt::Key_Backspace || isPrintableKey(event)) {
        if (!isEditorShown()) showEditor(EditorSelection::All);
        if (isEditorShown()) QCoreApplication::sendEvent(editor_, event);
      }
      break;
  }
}

void TDBGrid::handleControlKey(int key) {
  TADOTable* table = openTable();
  switch (key) {
    case Qt::Key_Home:
      table->first();
      break;
    case Qt::Key_End:
      table->last();
      break;
    case Qt::Key_Left:
      selectColumn(firstVisibleColumn());
      break;
    case Qt::Key_Right:
      selectColumn(lastVisibleColumn());
      break;
    case Qt::Key_Delete:
      deleteCurrentRow();
      break;
    default:
      break;
  }
}

bool TDBGrid::isUntouchedNewRow() const {
  const TADOTable* table = openTable();
  return table && table->state() == DataSetState::Insert && !table->isModified() &&
         !cell_->isModified();
}

// Up: an untouched row appended at the end vanishes; otherwise the prior row.
void TDBGrid::upRule() {
  TADOTable* table = openTable();
  if (isUntouchedNewRow() && table->eof()) {
    table->cancel();
    return;
  }
  table->prior();
}

// Down: an untouched appended row stays, an untouched inserted one vanishes; otherwise the next
// row. Past the last row a new row is appended.
void TDBGrid::downRule() {
  TADOTable* table = openTable();
  if (isUntouchedNewRow()) {
    if (table->eof()) return;
    table->cancel();
  } else {
    table->next();
  }
  if (table->eof() && table->canModify()) table->append();
}

// The next or previous column that is a tab stop; past either end the Down or Up rule runs and
// the search goes on from the other end. Coming back to the start moves nothing.
void TDBGrid::tabRule(bool forward) {
  int stops = 0;
  for (int i = 0; i < columns_.size(); ++i) stops += isTabStop(i) ? 1 : 0;
  if (stops == 0 || (stops == 1 && isTabStop(currentColumn_))) return;
  const int step = forward ? 1 : -1;
  int column = currentColumn_;
  while (true) {
    column += step;
    if (column < 0 || column >= columns_.size()) {
      if (forward)
        downRule();
      else
        upRule();
      column = forward ? 0 : int(columns_.size()) - 1;
    }
    if (isTabStop(column)) break;
  }
  selectColumn(column);
}

// A column is a tab stop while the table is open, the column is shown and its field can be
// written through it.
bool TDBGrid::isTabStop(int column) const {
  if (!openTable() || !columns_[column].visible) return false;
  const TField* field = columnField(column);
  return field && field->columnIndex() >= 0;
}

// Esc: the first undoes the cell's pending text, the next cancels the row.
void TDBGrid::escRule() {
  TADOTable* table = openTable();
  if (cell_->isModified())
    cell_->reset();
  else if (isEditing(table->state()))
    table->cancel();
  hideEditor();
}

// With the user's consent the current row goes; a new row is only dropped.
void TDBGrid::deleteCurrentRow() {
  TADOTable* table = openTable();
  if (!table->canModify() || table->rowCount() == 0) return;
  if (confirmDelete(this)) table->deleteRecord();
}

// Every change of column writes the pending cell text first.
void TDBGrid::selectColumn(int column) {
  if (column < 0 || column == currentColumn_) return;
  writePendingText();
  hideEditor();
  currentColumn_ = column;
  cell_->setFieldName(columns_[column].fieldName);
  grid_accessibility::currentCellChanged(*this);
  // Brings the whole cell into view when the columns are wider than the grid.
  QScrollBar* horizontal = horizontalScrollBar();
  const QRect cell = cellRect(0, column).translated(horizontal->value(), 0);
  if (cell.left() - horizontal->value() < 0)
    horizontal->setValue(cell.left());
  else if (cell.right() - horizontal->value() >= viewport()->width())
    horizontal->setValue(cell.right() + 1 - viewport()->width());
  updateInputMethod();
  viewport()->update();
}

int TDBGrid::firstVisibleColumn() const {
  return neighbourColumn(-1, true);
}

int TDBGrid::lastVisibleColumn() const {
  return neighbourColumn(int(columns_.size()), false);
}

// The next shown column in that direction; -1 when there is none.
int TDBGrid::neighbourColumn(int column, bool forward) const {
  for (int i = column + (forward ? 1 : -1); i >= 0 && i < columns_.size(); i += forward ? 1 : -1) {
    if (columns_[i].visible) return i;
  }
  return -1;
}

}  // namespace userdesk::ui
