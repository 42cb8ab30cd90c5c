// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "data/component.h"
#include "data/data_event.h"

namespace userdesk::data {

class TADOTable;
class TField;

class DataLink;

// The one way controls reach a table: passes the table's events to every data link, and puts
// the table into edit state when a control starts a change (AutoEdit).
class TDataSource : public TComponent {
  Q_OBJECT
  Q_PROPERTY(TADOTable* DataSet READ dataSet WRITE setDataSet)
  Q_PROPERTY(bool AutoEdit READ autoEdit WRITE setAutoEdit)
  Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)

 public:
  explicit TDataSource(QObject* owner = nullptr);
  ~TDataSource() override;

  TADOTable* dataSet() const { return dataSet_; }
  void setDataSet(TADOTable* table);
  bool autoEdit() const { return autoEdit_; }
  void setAutoEdit(bool on) { autoEdit_ = on; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on);

  // Inactive while disabled or without an open table.
  DataSetState state() const;
  // With AutoEdit, a table in browse state enters edit state.
  void edit();

  // --- for tables and data links --------------------------------------------------------
  void addLink(DataLink* link);
  void removeLink(DataLink* link);
  void dataEvent(DataEvent event, const DataEventInfo& info = {});
  // Whether a link of this source shows the cursor row.
  bool showsRecord(int record) const;

 private:
  TADOTable* dataSet_ = nullptr;
  bool autoEdit_ = true;
  bool enabled_ = true;
  std::vector<DataLink*> links_;
};

// One bound control's connection to a data source. The control overrides the notifications it
// needs; the link keeps the control's window of rows (bufferCount rows around the current one).
class DataLink {
 public:
  DataLink() = default;
  virtual ~DataLink();
  DataLink(const DataLink&) = delete;
  DataLink& operator=(const DataLink&) = delete;

  TDataSource* dataSource() const { return dataSource_; }
  void setDataSource(TDataSource* source);
  TADOTable* dataSet() const;
  // The source is enabled and its table open.
  bool active() const { return active_; }
  // The table is in edit or insert state.
  bool editing() const { return editing_; }
  // Asks for edit state (AutoEdit); returns whether the table is now editing.
  bool edit();

  // --- the window of rows this control shows ------------------------------------------------
  int bufferCount() const { return bufferCount_; }
  void setBufferCount(int count);
  // Row (as the table counts rows shown) of the window's first line.
  int firstRow() const { return first_; }
  // Lines of the window that hold a row.
  int recordCount() const;
  // The line of the current row; -1 when there is none.
  int activeRecord() const;

 protected:
  virtual void activeChanged() {}
  virtual void editingChanged() {}
  // The rows shown changed (open, insert, post, cancel, delete, refresh).
  virtual void dataSetChanged() {}
  // The current row moved by distance rows.
  virtual void dataSetScrolled(int distance) { (void)distance; }
  // A field of the current row changed; nullptr for the whole row.
  virtual void recordChanged(TField* field) { (void)field; }
  // Hand over pending input now.
  virtual void updateData() {}
  // A browse check is about to post or cancel.
  virtual void checkBrowseMode() {}
  // Rows of a running read arrived after the last row; the rows shown did not change.
  virtual void rowsAdded() {}

 private:
  friend class TDataSource;
  void dispatch(DataEvent event, const DataEventInfo& info);
  // Keeps the current row inside the window: scrolls as little as possible, or centres it.
  void adjustWindow(bool centre);
  void refreshFlags();

  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  int bufferCount_ = 1;
  int first_ = 0;
};

}  // namespace userdesk::data
