// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>
#include <QHash>

namespace userdesk::ui {

class TDBGrid;

// A data grid as a screen reader reads it: a table with one column per shown grid column, the
// titles as column headers, the indicator cells as row headers, and one row per row of the table
// (the rows read so far). A cell's text is read from the table when asked for, so rows outside
// the grid's window cost one lookup each and the rows are never read all at once. The current
// cell is the focused child while the grid has the focus; the current row's header is named by
// the dataset state, so the state is read with the row.
class AccessibleGrid : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit AccessibleGrid(TDBGrid* grid);
  ~AccessibleGrid() override;

  void* interface_cast(QAccessible::InterfaceType type) override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* focusChild() const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int row) const override;
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  int columnCount() const override;
  int rowCount() const override;
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

  TDBGrid* grid() const;
  // The cell at a row and grid column; row -1 is the title row, column -1 the indicator.
  QAccessibleInterface* cell(int row, int gridColumn) const;
  // The grid column shown as the table's column; -1 when out of range.
  int gridColumn(int column) const;
  // The table's column of a grid column; -1 for the indicator or a hidden column.
  int tableColumn(int gridColumn) const;
  // The cell of the current row and column; nullptr without one.
  QAccessibleInterface* currentCell() const;
  // Forgets every cell: the rows they stood for changed places.
  void dropCells();

  void announceCurrentCell();
  void announceReset();
  void announceRowsAdded();

 private:
  mutable QHash<quint64, QAccessible::Id> cells_;
  QAccessibleInterface* announcedCell_ = nullptr;
  bool announcedFocus_ = false;
  QString announcedState_;
  int announcedRows_ = 0;
};

// What the grid tells a screen reader, each a no-op while none listens.
namespace grid_accessibility {
// The current cell, its row's state or the focus may have changed: the current cell takes the
// focus and the selection, and a changed row state is announced.
void currentCellChanged(TDBGrid& grid);
// The rows changed places (open, close, insert, delete, post, cancel, refresh).
void rowsReset(TDBGrid& grid);
// More rows of a running read arrived.
void rowsAdded(TDBGrid& grid);
}  // namespace grid_accessibility

}  // namespace userdesk::ui
