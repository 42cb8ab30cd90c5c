// SPDX-License-Identifier: MIT
// The grid's in-place editor: opening and closing it, the rule for starting an edit, and the
// pending cell text.

#include <QKeyEvent>

#include "data/ado_table.h"
#include "data/field.h"
#include "ui/grid/db_grid.h"
#include "ui/grid/db_grid_link.h"
#include "ui/grid/db_grid_metrics.h"
#include "ui/grid/grid_cell_editor.h"

namespace userdesk::ui {

using namespace data;

QString TDBGrid::CellValue::fieldText() const {
  const TField* field = link_.field();
  return field ? toQString(field->editText()) : QString();
}

// The editor shows the field again where its text differs from the field's.
void TDBGrid::CellValue::showField() {
  GridCellEditor* editor = grid_.editor_;
  if (!editor) return;
  const QString text = fieldText();
  if (editor->text() != text) editor->setText(text);
}

void TDBGrid::CellValue::writeField() {
  if (TField* field = link_.field()) field->setAsText(toText(grid_.editor_->text()));
}

bool TDBGrid::CellValue::requestEdit() {
  if (!link_.edit()) return false;
  link_.setModified();
  return true;
}

QLineEdit* TDBGrid::editor() const {
  return editor_;
}

bool TDBGrid::isEditorShown() const {
  return editor_ && editor_->isVisible();
}

bool TDBGrid::isCellModified() const {
  return cell_->isModified();
}

TDBGrid::RowPlace TDBGrid::rowPlace() const {
  const TADOTable* table = openTable();
  if (!table) return {};
  return {table->recNo(), table->currentRow(), link_->firstRow()};
}

// Opens the editor over the current cell with the field's text, unless it holds pending text.
void TDBGrid::showEditor(EditorSelection selection, EditorFocus focus) {
  if (!openTable() || !cell_->field()) return;
  if (!cell_->isModified()) editor_->setText(cell_->fieldText());
  const TField* field = cell_->field();
  editor_->setMaxCharacters(field->dataType() == FieldType::String ? field->size() : 0);
  editorRow_ = rowPlace();
  placeEditor();
  editor_->show();
  if (focus == EditorFocus::Take) editor_->setFocus(Qt::OtherFocusReason);
  if (selection == EditorSelection::All) {
    editor_->selectAll();
  } else {
    editor_->deselect();
    editor_->end(false);
  }
}

// Closing keeps the pending text and the cell-modified flag; the focus stays in the grid.
void TDBGrid::hideEditor() {
  if (!isEditorShown()) return;
  if (editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
  editor_->hide();
}

void TDBGrid::placeEditor() {
  if (!editor_) return;
  const int line = link_->activeRecord();
  if (line < 0 || currentColumn_ >= columns_.size()) return;
  editor_->setFont(font());
  editor_->setGeometry(cellRect(line, currentColumn_));
}

// The rule for starting an edit: the table is open, the column has a field that can be
// modified, and the table is in edit or insert state after the data source's edit.
bool TDBGrid::requestCellEdit() {
  const TField* field = cell_->field();
  if (!openTable() || !field || !field->canModify()) return false;
  // On an empty table the edit becomes an insert, which must not close the editor it serves.
  requestingEdit_ = true;
  bool editing = false;
  try {
    editing = cell_->requestEdit();
  } catch (...) {
    requestingEdit_ = false;
    throw;
  }
  requestingEdit_ = false;
  if (editing) {
    editorRow_ = rowPlace();
    placeEditor();
    viewport()->update();
  }
  return editing;
}

void TDBGrid::writePendingText() {
  cell_->write();
}

void TDBGrid::followTable() {
  if (!requestingEdit_ && rowPlace() != editorRow_) hideEditor();
  layoutChanged();
}

// Keys the grid takes while the editor is shown: rows, Tab, Esc, Insert and Ctrl+Delete as
// without the editor; Enter writes the cell and closes the editor; F2 puts the caret at the end.
bool TDBGrid::editorKey(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers =
      event->modifiers() &
      (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      handleKey(event);
      return true;
    case Qt::Key_Insert:
      if (modifiers != Qt::NoModifier) return false;
      handleKey(event);
      return true;
    case Qt::Key_Delete:
      if (modifiers != Qt::ControlModifier) return false;
      handleKey(event);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (modifiers & Qt::ControlModifier) return true;
      writePendingText();
      hideEditor();
      return true;
    case Qt::Key_F2:
      editor_->deselect();
      editor_->end(false);
      return true;
    default:
      return false;
  }
}

}  // namespace userdesk::ui
