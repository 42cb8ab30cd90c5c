// SPDX-License-Identifier: MIT
#include "ui/accessibility/accessible_grid.h"

#include <QPointer>
#include <QWindow>

#include "data/ado_table.h"
#include "data/field.h"
#include "ui/accessibility/dataset_state_text.h"
#include "ui/grid/db_grid.h"
#include "ui/grid/db_grid_link.h"
#include "ui/grid/grid_cell_editor.h"

namespace userdesk::ui {

using namespace data;

namespace {

// Packs the row into the high and the column into the low 32 bits. Adding one turns the -1 of
// titles and indicators into 0, so row 2, column 0 gives 3 above and 1 below. The unsigned casts
// keep a column from spilling into the row's half.
quint64 cellKey(int row, int gridColumn) {
  return (quint64(quint32(row + 1)) << 32) | quint32(gridColumn + 1);
}

}  // namespace

// One cell of the grid's table: a title (row -1), an indicator cell (column -1) or a data cell.
// It stands for a place, row and column, not for a stored value: its text is read when asked.
class GridCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  GridCell(TDBGrid* grid, int row, int gridColumn) : grid_(grid), row_(row), column_(gridColumn) {}

  // Guards against a destroyed grid and a column that no longer exists. The row is not checked
  // here; text() answers a vanished row with an empty string.
  bool isValid() const override { return grid_ && grid_->columns_.size() > column_; }
  // A cell has no QObject behind it, so Qt cannot drop its interface when some object dies.
  // AccessibleGrid::dropCells() has to delete it by its id.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(grid_);
  }
  // The in-place editor is the one possible child, present while this cell is being edited.
  // AccessibleCellEditor::parent() is the way back.
  QAccessibleInterface* child(int index) const override {
    return index == 0 && isEditing() ? QAccessible::queryAccessibleInterface(grid_->editor_)
                                     : nullptr;
  }
  int childCount() const override { return isEditing() ? 1 : 0; }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // Compares the widget behind the interface, not the interface pointer.
    return isEditing() && child && child->object() == grid_->editor_ ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override {
    return isEditing() && grid_->editor_->hasFocus() ? child(0) : nullptr;
  }
  void setText(QAccessible::Text, const QString&) override {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableCellInterface
               ? static_cast<QAccessibleTableCellInterface*>(this)
               : nullptr;
  }

  QAccessible::Role role() const override {
    if (row_ < 0) return QAccessible::ColumnHeader;
    if (column_ < 0) return QAccessible::RowHeader;
    return QAccessible::Cell;
  }

  QString text(QAccessible::Text kind) const override {
    // Must come first, because the lines below use grid_ without testing it.
    if (!isValid()) return QString();
    if (kind == QAccessible::Description)
      return isCurrentRow() && column_ >= 0 ? stateText() : QString();
    if (kind != QAccessible::Name && kind != QAccessible::Value) return QString();
    if (row_ < 0) return column_ < 0 ? QString() : grid_->columnTitle(column_);
    // The indicator cell speaks the state of the row it marks.
    if (column_ < 0) return isCurrentRow() ? stateText() : QString();
    // During an edit the text comes from the editor, so the reader hears what is being typed
    // instead of the field's stored value.
    if (isCurrent() && (grid_->isEditorShown() || grid_->isCellModified()))
      return grid_->editor_->text();
    const TField* field = grid_->columnField(column_);
    const TADOTable* table = grid_->openTable();
    // A cell can outlive its row until the next dropCells(), so the row is checked against the
    // table before the field is read. A closed table and a column without a field also give an
    // empty text.
    if (!field || !table || row_ >= table->rowCount()) return QString();
    return toQString(field->displayTextAt(row_));
  }

  QRect rect() const override {
    if (!isValid()) return QRect();
    QRect local;
    if (row_ < 0) {
      local = grid_->titleRect(column_);
    } else {
      // Row numbers count from the start of the table, while cellRect() expects a line of the
      // grid's window. A row scrolled out of it has no line and gets an empty rectangle.
      const int line = lineOf(row_);
      if (line < 0) return QRect();
      local = grid_->cellRect(line, column_);
    }
    return QRect(grid_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    // A row outside the window still exists for the reader and can be read; it is only marked as
    // not visible. Titles have no line and skip this test.
    if (row_ >= 0 && lineOf(row_) < 0) {
      state.invisible = true;
      state.offscreen = true;
    }
    // Titles and indicator cells cannot take the focus or the selection, so these states are left
    // unset for them.
    if (row_ >= 0 && column_ >= 0) {
      state.focusable = true;
      state.selectable = true;
      state.selected = isCurrent();
      state.focused = isCurrent() && grid_->hasFocus();
      state.editable = grid_->columnField(column_) && grid_->columnField(column_)->canModify();
    }
    return state;
  }

  bool isSelected() const override { return isCurrent(); }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    // Header cells have no headers of their own.
    if (row_ < 0 || column_ < 0) return {};
    // Goes through AccessibleGrid::cell() so that the header is the same registered object that
    // child() returns.
    return {accessibleGrid()->cell(-1, column_)};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override {
    if (row_ < 0 || column_ < 0) return {};
    return {accessibleGrid()->cell(row_, -1)};
  }
  int columnIndex() const override { return accessibleGrid()->tableColumn(column_); }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  AccessibleGrid* accessibleGrid() const { return static_cast<AccessibleGrid*>(parent()); }
  bool isCurrentRow() const {
    const TADOTable* table = grid_->openTable();
    // The test for row_ >= 0 keeps a title cell, whose row is -1, from matching a table that has
    // no current row.
    return table && row_ >= 0 && row_ == table->currentRow();
  }
  bool isCurrent() const { return isCurrentRow() && column_ == grid_->currentColumn_; }
  // isValid() has to be tested first, since isCurrent() reads through grid_.
  bool isEditing() const { return isValid() && isCurrent() && grid_->isEditorShown(); }
  QString stateText() const {
    return datasetStateText(grid_->openTable(), grid_->isCellModified());
  }
  // The line that shows the row; -1 when it lies outside the grid's window.
  int lineOf(int row) const {
    if (!grid_->openTable()) return -1;
    const int line = row - grid_->link_->firstRow();
    return line >= 0 && line < grid_->link_->recordCount() ? line : -1;
  }

  QPointer<TDBGrid> grid_;
  int row_;
  int column_;
};

AccessibleGrid::AccessibleGrid(TDBGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

AccessibleGrid::~AccessibleGrid() {
  dropCells();
}

TDBGrid* AccessibleGrid::grid() const {
  return static_cast<TDBGrid*>(widget());
}

void* AccessibleGrid::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

void AccessibleGrid::dropCells() {
  // The ids are copied and the hash is emptied before anything is deleted, so a lookup made during
  // deletion cannot find a cell that is going away. announcedCell_ is not touched here: a caller
  // that goes on using the grid's interface must clear it, as announceReset() does.
  const QList<QAccessible::Id> ids = cells_.values();
  cells_.clear();
  for (const QAccessible::Id id : ids) QAccessible::deleteAccessibleInterface(id);
}

// Counts visible columns until the wanted one is reached. With columns shown, hidden, shown, table
// column 1 is grid column 2. A negative or too large column matches nothing and gives -1.
int AccessibleGrid::gridColumn(int column) const {
  const auto& columns = grid()->columns();
  for (int i = 0, shown = 0; i < columns.size(); ++i) {
    if (!columns[i].visible) continue;
    if (shown++ == column) return i;
  }
  return -1;
}

// The inverse of gridColumn(): with columns shown, hidden, shown, grid column 2 is table column 1
// and the hidden grid column 1 gives -1.
int AccessibleGrid::tableColumn(int gridColumn) const {
  const auto& columns = grid()->columns();
  if (gridColumn < 0 || gridColumn >= columns.size() || !columns[gridColumn].visible) return -1;
  int shown = 0;
  for (int i = 0; i < gridColumn; ++i) shown += columns[i].visible ? 1 : 0;
  return shown;
}

int AccessibleGrid::columnCount() const {
  int shown = 0;
  for (const GridColumn& column : grid()->columns()) shown += column.visible ? 1 : 0;
  return shown;
}

int AccessibleGrid::rowCount() const {
  const TADOTable* table = grid()->openTable();
  return table ? table->rowCount() : 0;
}

// Creates a cell on first request and returns the same object for that place until dropCells().
// announceCurrentCell() depends on this when it compares pointers. Registration hands the cell to
// Qt, so here only its id is kept. Row and column are not range-checked; cellAt() and child() do
// that for requests from outside.
QAccessibleInterface* AccessibleGrid::cell(int row, int gridColumn) const {
  const quint64 key = cellKey(row, gridColumn);
  if (const QAccessible::Id id = cells_.value(key)) return QAccessible::accessibleInterface(id);
  auto* cell = new GridCell(grid(), row, gridColumn);
  cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
  return cell;
}

QAccessibleInterface* AccessibleGrid::cellAt(int row, int column) const {
  // Callers count visible columns, whereas cells are stored under grid columns, so the column is
  // translated first.
  const int gridColumn = this->gridColumn(column);
  if (row < 0 || row >= rowCount() || gridColumn < 0) return nullptr;
  return cell(row, gridColumn);
}

QAccessibleInterface* AccessibleGrid::currentCell() const {
  const TADOTable* table = grid()->openTable();
  // A hidden current column counts as no current cell, because the table has no place for it.
  if (!table || table->currentRow() < 0 || tableColumn(grid()->currentColumn()) < 0) return nullptr;
  return cell(table->currentRow(), grid()->currentColumn());
}

// Children: the column headers, then each row's header followed by its cells.
int AccessibleGrid::childCount() const {
  const int columns = columnCount();
  // Each row adds one more child than there are columns, for its header: 3 columns and 2 rows make
  // 3 + 2 * 4 = 11 children.
  return columns + rowCount() * (columns + 1);
}

QAccessibleInterface* AccessibleGrid::child(int index) const {
  const int columns = columnCount();
  if (index < 0 || index >= childCount()) return nullptr;
  if (index < columns) return cell(-1, gridColumn(index));
  // With 3 columns, index 8 leaves 5 after the column headers: row 5 / 4 = 1 and column 5 % 4 - 1
  // = 0, the first data cell of row 1. Index 7 leaves 4, which gives row 1 and column -1, the
  // row's header.
  index -= columns;
  const int row = index / (columns + 1);
  const int column = index % (columns + 1) - 1;
  return cell(row, column < 0 ? -1 : gridColumn(column));
}

int AccessibleGrid::indexOfChild(const QAccessibleInterface* child) const {
  auto* cell = child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
  // Interfaces that are not table cells, such as the in-place editor, and cells of another grid
  // are not children.
  if (!cell || child->parent() != this) return -1;
  const int columns = columnCount();
  if (child->role() == QAccessible::ColumnHeader) return cell->columnIndex();
  const int column = child->role() == QAccessible::RowHeader ? -1 : cell->columnIndex();
  // Reverses child(): with 3 columns, row 1 and column 0 give 3 + 1 * 4 + 0 + 1 = 8, and the
  // header of that row, with column -1, gives 7. Both methods and childCount() must change
  // together.
  return columns + cell->rowIndex() * (columns + 1) + column + 1;
}

QAccessibleInterface* AccessibleGrid::focusChild() const {
  // While the in-place editor has the keyboard focus the grid itself does not, so a shown editor
  // is accepted as well.
  if (!grid()->hasFocus() && !grid()->isEditorShown()) return nullptr;
  QAccessibleInterface* current = currentCell();
  if (current && grid()->editor()->hasFocus()) return current->child(0);
  return current;
}

// Takes screen coordinates and tests the shown rectangles column by column, so the cost depends on
// the size of the window and not on the number of rows. Without an open table not even the titles
// are found.
QAccessibleInterface* AccessibleGrid::childAt(int x, int y) const {
  const QPoint point = grid()->viewport()->mapFromGlobal(QPoint(x, y));
  const TADOTable* table = grid()->openTable();
  if (!table) return nullptr;
  const int first = grid()->link_->firstRow();
  // Starts at -1 for the indicator column, which has row headers but no title, so a point in the
  // corner above it finds nothing.
  for (int column = -1; column < grid()->columns().size(); ++column) {
    if (column >= 0 && !grid()->columns()[column].visible) continue;
    if (column >= 0 && grid()->titleRect(column).contains(point)) return cell(-1, column);
    for (int line = 0; line < grid()->link_->recordCount(); ++line) {
      if (grid()->cellRect(line, column).contains(point)) return cell(first + line, column);
    }
  }
  return nullptr;
}

int AccessibleGrid::selectedCellCount() const {
  return currentCell() ? 1 : 0;
}

QList<QAccessibleInterface*> AccessibleGrid::selectedCells() const {
  QAccessibleInterface* current = currentCell();
  return current ? QList<QAccessibleInterface*>{current} : QList<QAccessibleInterface*>{};
}

QString AccessibleGrid::columnDescription(int column) const {
  const int gridColumn = this->gridColumn(column);
  return gridColumn < 0 ? QString() : grid()->columnTitle(gridColumn);
}

QString AccessibleGrid::rowDescription(int row) const {
  const TADOTable* table = grid()->openTable();
  // The dataset state belongs to the current row, so the other rows have no description.
  if (!table || row != table->currentRow()) return QString();
  return datasetStateText(table, grid()->isCellModified());
}

// Only what changed is announced: a new current cell takes the selection, and the focus while
// the grid has it; a new state of the same row changes the cell's description and the name of
// the row's header.
void AccessibleGrid::announceCurrentCell() {
  QAccessibleInterface* cell = currentCell();
  const bool focused = grid()->hasFocus();
  const QString state = cell ? rowDescription(cell->tableCellInterface()->rowIndex()) : QString();
  // The same cell is announced again when the grid gains the focus. Losing the focus sends nothing
  // by itself.
  if (cell && (cell != announcedCell_ || (focused && !announcedFocus_))) {
    QAccessibleEvent selection(cell, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    if (focused) {
      QAccessibleEvent focus(cell, QAccessible::Focus);
      QAccessible::updateAccessibility(&focus);
    }
  } else if (cell && state != announcedState_) {
    // Two events are needed because GridCell::text() gives the state in two places: as the
    // description of the data cell and as the name of the row's indicator cell.
    QAccessibleEvent description(cell, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
    QAccessibleEvent header(this->cell(cell->tableCellInterface()->rowIndex(), -1),
                            QAccessible::NameChanged);
    QAccessible::updateAccessibility(&header);
  }
  // Stored even when there is no current cell, so that the next one counts as new.
  announcedCell_ = cell;
  announcedFocus_ = focused;
  announcedState_ = state;
}

void AccessibleGrid::announceReset() {
  dropCells();
  // The old pointer refers to a deleted cell. A new cell could be created at the same address and
  // would then wrongly pass for the one already announced.
  announcedCell_ = nullptr;
  // Sets the base from which announceRowsAdded() counts.
  announcedRows_ = rowCount();
  QAccessibleTableModelChangeEvent reset(grid(), QAccessibleTableModelChangeEvent::ModelReset);
  QAccessible::updateAccessibility(&reset);
  // Comes after the reset event, so that the reader has discarded its old table before it hears of
  // a cell in the new one.
  announceCurrentCell();
}

void AccessibleGrid::announceRowsAdded() {
  const int rows = rowCount();
  // A count that is unchanged or smaller sends nothing here; announceReset() is the one that
  // lowers the stored count.
  if (rows <= announcedRows_) return;
  QAccessibleTableModelChangeEvent added(grid(), QAccessibleTableModelChangeEvent::RowsInserted);
  // Rows count from zero and the last one is included: growing from 100 to 150 reports rows 100 to
  // 149.
  added.setFirstRow(announcedRows_);
  added.setLastRow(rows - 1);
  // Updated before the event goes out, so that a call made while it is handled does not report the
  // same rows again.
  announcedRows_ = rows;
  QAccessible::updateAccessibility(&added);
}

namespace grid_accessibility {

namespace {

// The grid's interface, only while a screen reader listens.
AccessibleGrid* listening(TDBGrid& grid) {
  // Checked before the query, which would otherwise create an interface for the grid with nobody
  // listening.
  if (!QAccessible::isActive()) return nullptr;
  return static_cast<AccessibleGrid*>(QAccessible::queryAccessibleInterface(&grid));
}

}  // namespace

// The grid's code calls these functions without knowing AccessibleGrid. They pass no details: the
// announce methods read the grid's present state and compare it with what they last reported, so
// the grid must be up to date before the call.
void currentCellChanged(TDBGrid& grid) {
  if (AccessibleGrid* table = listening(grid)) table->announceCurrentCell();
}

void rowsReset(TDBGrid& grid) {
  if (AccessibleGrid* table = listening(grid)) table->announceReset();
}

void rowsAdded(TDBGrid& grid) {
  if (AccessibleGrid* table = listening(grid)) table->announceRowsAdded();
}

}  // namespace grid_accessibility

}  // namespace userdesk::ui
