// SPDX-License-Identifier: MIT
#include "data/data_source.h"

#include <algorithm>

#include "data/ado_table.h"
#include "data/observers.h"

namespace userdesk::data {

// Carries a table's events through a data source to the links of its controls, and keeps for each
// link the window of rows its control shows. An event enters at TDataSource::dataEvent() and
// reaches DataLink::dispatch(), which brings the cached flags or the window up to date before the
// control's notification runs. Source and link point at each other, so attaching, detaching and
// destruction must keep both sides in step.
TDataSource::TDataSource(QObject* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // Detaching a link erases it from links_ through removeLink(), so the loop runs over a copy.
  for (DataLink* link : std::vector<DataLink*>(links_)) link->setDataSource(nullptr);
  setDataSet(nullptr);
}

void TDataSource::setDataSet(TADOTable* table) {
  if (!switchSubject(dataSet_, table, this, &TADOTable::removeDataSource,
                     &TADOTable::addDataSource))
    return;
  dataEvent(DataEvent::StateChanged);
}

void TDataSource::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  dataEvent(DataEvent::StateChanged);
}

DataSetState TDataSource::state() const {
  return enabled_ && dataSet_ ? dataSet_->state() : DataSetState::Inactive;
}

void TDataSource::edit() {
  // state() is Browse only when the source is enabled and has a table, so dataSet_ needs no null
  // check.
  if (autoEdit_ && state() == DataSetState::Browse) dataSet_->edit();
}

void TDataSource::addLink(DataLink* link) {
  addOnce(links_, link);
}

void TDataSource::removeLink(DataLink* link) {
  std::erase(links_, link);
}

void TDataSource::dataEvent(DataEvent event, const DataEventInfo& info) {
  // A disabled source passes only the change that makes its links inactive.
  if (!enabled_ && event != DataEvent::StateChanged) return;
  // A notification may detach or destroy other links. The copy keeps the iteration valid, and the
  // search in links_ skips a link that has left meanwhile.
  for (DataLink* link : std::vector<DataLink*>(links_))
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->dispatch(event, info);
}

bool TDataSource::showsRecord(int record) const {
  if (!dataSet_) return false;
  for (const DataLink* link : links_) {
    for (int line = 0; line < link->recordCount(); ++line) {
      const int row = link->firstRow() + line;
      // Rows after a pending new row sit one line lower than their record.
      const bool inserting = dataSet_->state() == DataSetState::Insert;
      // With a new row pending at row 2, rows 0 and 1 show records 0 and 1, row 3 shows record 2,
      // and row 2 itself matches no record.
      const int shown = inserting && row > dataSet_->currentRow() ? row - 1 : row;
      if (shown == record && !(inserting && row == dataSet_->currentRow())) return true;
    }
  }
  return false;
}

// --- data link ------------------------------------------------------------------------------

DataLink::~DataLink() {
  // Leaves the source directly: setDataSource(nullptr) would run refreshFlags(), which calls
  // virtual notifications when the derived part is already gone.
  if (dataSource_) dataSource_->removeLink(this);
}

void DataLink::setDataSource(TDataSource* source) {
  if (!switchSubject(dataSource_, source, this, &TDataSource::removeLink, &TDataSource::addLink))
    return;
  refreshFlags();
}

TADOTable* DataLink::dataSet() const {
  return dataSource_ ? dataSource_->dataSet() : nullptr;
}

bool DataLink::edit() {
  if (dataSource_ && !editing_) dataSource_->edit();
  // editing_ changes only in refreshFlags(), so this is true only once the table's state change
  // has reached this link.
  return editing_;
}

void DataLink::setBufferCount(int count) {
  bufferCount_ = std::max(count, 1);
  adjustWindow(false);
  if (TADOTable* table = dataSet()) table->releaseUnusedBuffers();
}

int DataLink::recordCount() const {
  const TADOTable* table = dataSet();
  if (!active_ || !table) return 0;
  return std::clamp(table->rowCount() - first_, 0, bufferCount_);
}

int DataLink::activeRecord() const {
  const TADOTable* table = dataSet();
  if (!active_ || !table || table->currentRow() < 0) return -1;
  return table->currentRow() - first_;
}

void DataLink::adjustWindow(bool centre) {
  const TADOTable* table = dataSet();
  if (!active_ || !table) {
    first_ = 0;
    return;
  }
  // An empty table has no current row; counting it as row 0 keeps the window at the top.
  const int current = std::max(table->currentRow(), 0);
  // With 5 lines and current row 10 the window starts at 8, which puts the row on the third line.
  if (centre) first_ = current - (bufferCount_ - 1) / 2;
  if (current < first_) first_ = current;
  // With 5 lines starting at row 0, a move to row 7 gives a first row of 3, so row 7 becomes the
  // last line.
  if (current >= first_ + bufferCount_) first_ = current - bufferCount_ + 1;
  // Never leave empty lines at the bottom while there are rows above the window.
  first_ = std::clamp(first_, 0, std::max(table->rowCount() - bufferCount_, 0));
}

void DataLink::refreshFlags() {
  const DataSetState state = dataSource_ ? dataSource_->state() : DataSetState::Inactive;
  const bool active = state != DataSetState::Inactive;
  const bool editing = isEditing(state);
  if (active != active_) {
    active_ = active;
    // The window must be right before activeChanged(), where the control may read it. editing()
    // still gives its old value there.
    adjustWindow(false);
    activeChanged();
  }
  if (editing != editing_) {
    editing_ = editing;
    editingChanged();
  }
}

void DataLink::dispatch(DataEvent event, const DataEventInfo& info) {
  switch (event) {
    case DataEvent::StateChanged:
      refreshFlags();
      break;
    case DataEvent::DataSetChanged:
      adjustWindow(info.centreCurrent);
      dataSetChanged();
      break;
    case DataEvent::DataSetScrolled:
      adjustWindow(false);
      dataSetScrolled(info.distance);
      break;
    case DataEvent::FieldChanged:
      recordChanged(info.field);
      break;
    case DataEvent::UpdateRecord:
      updateData();
      break;
    case DataEvent::CheckBrowseMode:
      checkBrowseMode();
      break;
    case DataEvent::RowsAdded:
      // The window stays put: rows added at the end only raise what recordCount() computes from
      // the table.
      rowsAdded();
      break;
  }
}

}  // namespace userdesk::data
