#pragma once

#include "data/data_source.h"
#include "ui/db_grid.h"

// Keeps the grid in step with the table: redraws on every change and follows the current row.
class TDBGrid::Link : public userdesk::TDataLink {
 public:
  explicit Link(TDBGrid& grid) : grid_(grid) {}

 protected:
  void activeChanged() override { grid_.layoutChanged(); }
  void editingChanged() override { grid_.viewport()->update(); }
  void dataSetChanged() override { grid_.layoutChanged(); }
  void dataSetScrolled(int) override { grid_.layoutChanged(); }
  void recordChanged(userdesk::TField*) override { grid_.viewport()->update(); }

 private:
  TDBGrid& grid_;
};
