// SPDX-License-Identifier: MIT
#pragma once

#include "data/data_source.h"
#include "data/field_data_link.h"
#include "ui/accessibility/accessible_grid.h"
#include "ui/grid/db_grid.h"

namespace userdesk::ui {

// Keeps the grid in step with the table: redraws on every change and follows the current row.
// Every change also drops the display texts the grid keeps (followTable through its layout).
class TDBGrid::Link : public data::DataLink {
 public:
  explicit Link(TDBGrid& grid) : grid_(grid) {}

 protected:
  void activeChanged() override {
    grid_.followTable();
    grid_accessibility::rowsReset(grid_);
  }
  void editingChanged() override {
    grid_.forgetCellTexts();
    grid_.viewport()->update();
    grid_accessibility::currentCellChanged(grid_);
  }
  void dataSetChanged() override {
    grid_.followTable();
    grid_accessibility::rowsReset(grid_);
  }
  void dataSetScrolled(int) override {
    grid_.followTable();
    grid_accessibility::currentCellChanged(grid_);
  }
  void recordChanged(data::TField*) override {
    grid_.forgetCellTexts();
    grid_.viewport()->update();
    grid_accessibility::currentCellChanged(grid_);
  }
  // Rows of a running read arrived: the bar's range grows, and lines still empty fill.
  void rowsAdded() override {
    grid_.forgetCellTexts();
    grid_.updateScrollBars();
    grid_.viewport()->update();
    grid_accessibility::rowsAdded(grid_);
  }

 private:
  TDBGrid& grid_;
};

// The current column's field binding, with the in-place editor as its control: it shows the
// field in the editor and writes the editor's text into the field. Its pending mark is the
// cell-modified flag, so the table's request for pending input writes the cell.
class TDBGrid::CellValue : private data::FieldControl {
 public:
  explicit CellValue(TDBGrid& grid) : grid_(grid) {}

  void setDataSource(data::TDataSource* source) { link_.setDataSource(source); }
  // Follows the current column.
  void setFieldName(const QString& name) { link_.setFieldName(name); }
  data::TField* field() const { return link_.field(); }
  bool isModified() const { return link_.isModified(); }
  // Asks for edit state; the cell is marked modified when the table is editing afterwards.
  bool requestEdit();
  // Writes the pending text into the field when the cell is modified.
  void write() { link_.updateRecord(); }
  // Throws away what was typed: the editor shows the field again.
  void reset() { link_.reset(); }
  // The field's edit text; empty without a field.
  QString fieldText() const;

 private:
  void showField() override;
  void writeField() override;

  TDBGrid& grid_;
  data::FieldDataLink link_{*this};
};

}  // namespace userdesk::ui
