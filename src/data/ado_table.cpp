// SPDX-License-Identifier: MIT
#include "data/ado_table.h"

#include <algorithm>

#include "data/ado_connection.h"
#include "data/call_data_access.h"
#include "data/data_source.h"
#include "data/field_type.h"
#include "data/hooks.h"
#include "data/mysql/connection.h"
#include "data/mysql/recordset.h"
#include "data/observers.h"

namespace userdesk::data {

namespace {

const char* const kClosed = "Cannot perform this operation on a closed dataset";
const char* const kNotEditing = "Dataset not in edit or insert mode";
const char* const kReadOnly = "Cannot modify a read-only dataset";
const char* const kEmpty = "Cannot perform this operation on an empty dataset";

// What the next post of a pending row must know of the one that just failed with `kind`.
mysql::PriorAttempt priorAttemptAfter(mysql::ErrorKind kind, mysql::PriorAttempt before) {
  switch (kind) {
    case mysql::ErrorKind::Cancelled:
      // Given up before anything was sent: what earlier tries left open stays open.
      return before;
    case mysql::ErrorKind::OutcomeUnknown:
      return mysql::PriorAttempt::OutcomeUnknown;
    case mysql::ErrorKind::OutcomeUnknowable:
      return mysql::PriorAttempt::OutcomeUnknowable;
    case mysql::ErrorKind::MayStoreTwice:
      return mysql::PriorAttempt::StoreAnyway;
    default:
      return mysql::PriorAttempt::None;
  }
}

}  // namespace

TADOTable::TADOTable(QObject* owner) : TComponent(owner) {
  readTimer_.setInterval(0);
  connect(&readTimer_, &QTimer::timeout, this, &TADOTable::readInBackground);
}

TADOTable::~TADOTable() {
  closeCursor();
  for (TField* field : std::vector<TField*>(fields_)) field->setDataSet(nullptr);
  for (TDataSource* source : std::vector<TDataSource*>(sources_)) source->setDataSet(nullptr);
  setConnection(nullptr);
}

void TADOTable::setConnection(TADOConnection* connection) {
  switchSubject(connection_, connection, this, &TADOConnection::unregisterClient,
                &TADOConnection::registerClient);
}

void TADOTable::setActive(bool on) {
  if (isLoading()) {
    setStreamedActive(on);
    return;
  }
  if (on)
    open();
  else
    close();
}

void TADOTable::loaded() {
  endLoading();
  if (!streamedActive()) return;
  try {
    open();
  } catch (...) {
    reportError(std::current_exception(), this);
  }
}

TField* TADOTable::findField(const QString& name) const {
  for (TField* field : fields_)
    if (field->fieldName().compare(name, Qt::CaseInsensitive) == 0) return field;
  return nullptr;
}

void TADOTable::addField(TField* field) {
  addOnce(fields_, field);
}

// Taking a field away from an open table closes it first, silently: nothing is written.
void TADOTable::removeField(TField* field) {
  closeCursor();
  std::erase(fields_, field);
}

void TADOTable::addDataSource(TDataSource* source) {
  addOnce(sources_, source);
}

void TADOTable::removeDataSource(TDataSource* source) {
  std::erase(sources_, source);
}

// --- state ------------------------------------------------------------------------------

void TADOTable::fail(const char* message) const {
  throw EDatabaseError(prefixedMessage(*this, message));
}

void TADOTable::checkActive() const {
  if (!isActive()) fail(kClosed);
}

void TADOTable::checkEditing() const {
  if (!isEditing(state_)) fail(kNotEditing);
}

void TADOTable::checkCanModify() const {
  if (!canModify()) fail(kReadOnly);
}

bool TADOTable::isEmpty() const {
  return rowCount() == 0;
}

bool TADOTable::canModify() const {
  return recordset_ && recordset_->isUpdatable();
}

int TADOTable::recordCount() const {
  return recordset_ ? static_cast<int>(recordset_->recordCount()) : 0;
}

int TADOTable::rowCount() const {
  return recordCount() + (state_ == DataSetState::Insert ? 1 : 0);
}

int TADOTable::recNo() const {
  if (!isActive() || state_ == DataSetState::Insert || current_ < 0) return -1;
  return current_ + 1;
}

int TADOTable::recordIndex(int row) const {
  if (state_ != DataSetState::Insert) return row;
  if (row == pending_->insertAt) return -1;
  return row > pending_->insertAt ? row - 1 : row;
}

void TADOTable::notify(DataEvent event, const DataEventInfo& info) {
  for (TDataSource* source : std::vector<TDataSource*>(sources_)) source->dataEvent(event, info);
  // The controls' windows of rows have moved: the rows none of them shows any more are let go.
  if (event == DataEvent::DataSetScrolled || event == DataEvent::DataSetChanged)
    releaseUnusedBuffers();
}

void TADOTable::changeState(DataSetState state, int insertAt) {
  state_ = state;
  switch (state) {
    case DataSetState::Edit:
      // Slots not yet read fall back to the stored row.
      pending_ = PendingRow{state, RowBuffer(fields_.size()), {}, -1, {}};
      break;
    case DataSetState::Insert:
      pending_ =
          PendingRow{state, RowBuffer(fields_.size(), Slot{true, std::nullopt}), {}, insertAt, {}};
      break;
    default:
      pending_.reset();
  }
}

const std::vector<TField*>& TADOTable::modifiedFields() const {
  static const std::vector<TField*> none;
  return pending_ ? pending_->modifiedFields : none;
}

// After a post, cancel, delete or refresh the row is no longer known to be at either end, even
// when it is the first or the last; only an empty table is at both ends.
void TADOTable::resetFlagsAfterChange() {
  bof_ = eof_ = isEmpty();
}

// --- values -------------------------------------------------------------------------------

TADOTable::RowBuffer& TADOTable::buffer(int record) const {
  RowBuffer& row = cache_[record];
  if (row.empty()) row.resize(fields_.size());
  return row;
}

FieldValue TADOTable::rowValue(int row, const TField* field) const {
  if (!isActive() || row < 0 || row >= rowCount() || field->columnIndex() < 0) return std::nullopt;
  const std::size_t index =
      static_cast<std::size_t>(std::find(fields_.begin(), fields_.end(), field) - fields_.begin());
  if (index >= fields_.size()) return std::nullopt;
  if (row == current_ && pending_ && pending_->values[index].read)
    return pending_->values[index].value;
  const int record = recordIndex(row);
  if (record < 0) return std::nullopt;  // the new row: nothing set yet
  Slot& slot = buffer(record)[index];
  if (!slot.read) {
    slot.value = field->fromStored(recordset_->valueAt(
        static_cast<std::size_t>(record), static_cast<std::size_t>(field->columnIndex())));
    slot.read = true;
  }
  return slot.value;
}

FieldValue TADOTable::fieldValue(const TField* field) const {
  return current_ < 0 ? std::nullopt : rowValue(current_, field);
}

std::optional<std::string_view> TADOTable::storedValue(const TField* field) const {
  if (!isActive() || current_ < 0 || field->columnIndex() < 0) return std::nullopt;
  const int record = recordIndex(current_);
  if (record < 0) return std::nullopt;
  return recordset_->valueAt(static_cast<std::size_t>(record),
                             static_cast<std::size_t>(field->columnIndex()));
}

void TADOTable::setFieldValue(TField* field, FieldValue value) {
  checkEditing();
  const auto position = std::find(fields_.begin(), fields_.end(), field);
  if (position == fields_.end()) return;
  Slot& slot = pending_->values[static_cast<std::size_t>(position - fields_.begin())];
  slot.value = std::move(value);
  slot.read = true;
  std::vector<TField*>& modified = pending_->modifiedFields;
  if (std::find(modified.begin(), modified.end(), field) == modified.end())
    modified.push_back(field);
  notify(DataEvent::FieldChanged, {.field = field});
}

void TADOTable::releaseUnusedBuffers() const {
  std::erase_if(cache_, [this](const auto& entry) {
    const int record = entry.first;
    for (TDataSource* source : sources_)
      if (source->showsRecord(record)) return false;
    return record != recordIndex(current_);
  });
}

// --- open and close -----------------------------------------------------------------------

void TADOTable::open() {
  if (isActive()) return;
  endLoading();
  if (!connection_) fail("Missing Connection or ConnectionString");
  connection_->open();
  waitForUnreadRows();
  recordset_ = std::make_unique<mysql::Recordset>(callDataAccess([this] {
    return mysql::Recordset::startTable(connection_->handle(), tableName_.toStdString());
  }));
  try {
    bindFields(matchColumns(recordset_->columns()));
  } catch (...) {
    closeCursor();
    throw;
  }
  try {
    readSlice(readSliceDuration());
  } catch (...) {
    // The first rows never arrived: the open fails as a whole.
    readInterrupted_ = false;
    closeCursor();
    throw;
  }
  cache_.clear();
  current_ = recordCount() > 0 ? 0 : -1;
  bof_ = true;
  eof_ = isEmpty();
  changeState(DataSetState::Browse);
  notify(DataEvent::StateChanged);
  notify(DataEvent::DataSetChanged);
  if (isReading()) readTimer_.start();
  // The connection lost under the first slice: the table opens with what came, and is read
  // again from the event loop.
  if (readInterrupted_)
    QMetaObject::invokeMethod(this, &TADOTable::restartReadInBackground, Qt::QueuedConnection);
  Q_EMIT readProgress();
}

std::vector<int> TADOTable::matchColumns(const std::vector<mysql::Column>& columns) const {
  std::vector<int> matched;
  for (TField* field : fields_) {
    const int column = mysql::Recordset::columnIndex(columns, field->fieldName().toStdString());
    // A column of a type this table cannot classify is left out, as if it were not there.
    if (column < 0 || !classifyColumn(columns[static_cast<std::size_t>(column)]))
      fail(("Field '" + field->displayName() + "' not found").constData());
    field->checkCanBind(columns[static_cast<std::size_t>(column)]);
    matched.push_back(column);
  }
  return matched;
}

void TADOTable::bindFields(const std::vector<int>& columns) {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    fields_[i]->bind(columns[i], recordset_->columns()[static_cast<std::size_t>(columns[i])]);
}

void TADOTable::concealSecretColumns() {
  for (const TField* field : fields_)
    if (field->columnIndex() >= 0)
      recordset_->setConcealed(static_cast<std::size_t>(field->columnIndex()),
                               field->isConcealed());
}

void TADOTable::closeCursor() {
  readTimer_.stop();
  readInterrupted_ = false;
  for (TField* field : fields_) field->unbind();
  recordset_.reset();
  // A read given up here leaves its remaining rows to be skipped from the event loop.
  if (connection_) connection_->skipUnreadRowsInBackground();
  cache_.clear();
  current_ = -1;
  bof_ = eof_ = false;
  changeState(DataSetState::Inactive);
}

void TADOTable::close() {
  if (!isActive()) return;
  const bool interrupted = readInterrupted_;
  closeCursor();
  notify(DataEvent::StateChanged);
  if (interrupted) Q_EMIT readProgress();
}

// --- moves --------------------------------------------------------------------------------

void TADOTable::moveTo(int row, bool bofAtStart, bool eofAtEnd) {
  const int from = current_;
  current_ = row;
  bof_ = bofAtStart;
  eof_ = eofAtEnd;
  notify(DataEvent::DataSetScrolled, {.distance = current_ - from});
}

void TADOTable::first() {
  checkBrowseMode();
  moveTo(isEmpty() ? -1 : 0, true, isEmpty());
}

void TADOTable::last() {
  checkBrowseMode();
  waitForRows();
  moveTo(rowCount() - 1, isEmpty(), true);
}

void TADOTable::next() {
  moveBy(1);
}

void TADOTable::prior() {
  moveBy(-1);
}

int TADOTable::moveBy(int distance) {
  checkBrowseMode();
  if (distance > 0 && current_ + distance >= recordCount()) waitForRows();
  if (isEmpty()) {
    moveTo(-1, true, true);
    return 0;
  }
  const int target = std::clamp(current_ + distance, 0, rowCount() - 1);
  const int moved = target - current_;
  // The end flag is set only by a move that could not go as far as asked.
  moveTo(target, distance < 0 && moved != distance, distance > 0 && moved != distance);
  return moved;
}

void TADOTable::setRecNo(int number) {
  checkBrowseMode();
  if (number > recordCount()) waitForRows();
  if (number == recNo()) return;
  callDataAccess(
      [&] { recordset_->setRecordNumber(static_cast<std::size_t>(std::max(number, 0))); });
  current_ = number - 1;
  bof_ = eof_ = false;
  // The rows shown are read again with this row in the middle.
  notify(DataEvent::DataSetChanged, {.centreCurrent = true});
}

// --- edit, insert, post, cancel -----------------------------------------------------------

void TADOTable::checkBrowseMode() {
  checkActive();
  notify(DataEvent::CheckBrowseMode);
  if (!isEditing(state_)) return;
  notify(DataEvent::UpdateRecord);
  if (isModified())
    post();
  else
    cancel();
}

void TADOTable::updateRecord() {
  checkEditing();
  notify(DataEvent::UpdateRecord);
}

void TADOTable::edit() {
  if (isEditing(state_)) return;
  checkActive();
  if (isEmpty()) {
    insert();
    return;
  }
  checkBrowseMode();
  checkCanModify();
  changeState(DataSetState::Edit);
  notify(DataEvent::StateChanged);
}

void TADOTable::startInsert(InsertPlace place) {
  checkActive();
  checkBrowseMode();
  waitForRows();
  checkCanModify();
  // Insert: before the current row (the one the browse check left current); append: at the end.
  const int at = place == InsertPlace::BeforeCurrent ? std::max(current_, 0) : recordCount();
  changeState(DataSetState::Insert, at);
  current_ = at;
  // A row appended at the end keeps the end flag, so that it can be told from an inserted one.
  bof_ = false;
  eof_ = place == InsertPlace::AtEnd;
  notify(DataEvent::DataSetChanged);
  notify(DataEvent::StateChanged);
}

void TADOTable::insert() {
  startInsert(InsertPlace::BeforeCurrent);
}

void TADOTable::append() {
  startInsert(InsertPlace::AtEnd);
}

std::exception_ptr TADOTable::writePending() {
  const bool inserting = state_ == DataSetState::Insert;
  bool written = false;
  const auto write = [&] {
    if (inserting)
      recordset_->addNew(static_cast<std::size_t>(pending_->insertAt));
    else
      recordset_->setRecordNumber(static_cast<std::size_t>(current_) + 1);
    concealSecretColumns();
    for (TField* field : pending_->modifiedFields) {
      const auto& column = recordset_->columns()[static_cast<std::size_t>(field->columnIndex())];
      if (!column.updatable) continue;
      const std::size_t index = static_cast<std::size_t>(
          std::find(fields_.begin(), fields_.end(), field) - fields_.begin());
      const std::optional<std::string> stored = field->toStored(pending_->values[index].value);
      recordset_->setValue(static_cast<std::size_t>(field->columnIndex()),
                           stored ? mysql::Recordset::Value(*stored) : std::nullopt);
    }
    recordset_->update(pending_->priorAttempt);
  };
  const auto undo = [&](const mysql::Error& error) {
    written = error.kind() == mysql::ErrorKind::NotReadBack;
    if (written) return;
    recordset_->cancelUpdate();
    // The next post checks what this one may have written before writing again.
    pending_->priorAttempt = priorAttemptAfter(error.kind(), pending_->priorAttempt);
    // A conflict took in the other client's values as the row's read values: shown at once for
    // the fields not edited, and after a cancel for all.
    if (error.kind() == mysql::ErrorKind::Conflict) {
      cache_.clear();
      notify(DataEvent::FieldChanged);
    }
  };
  try {
    callDataAccess(write, undo);
  } catch (const EOleException&) {
    // The row is stored: the post succeeds, and the error is reported after it.
    if (written) return std::current_exception();
    throw;
  }
  return nullptr;
}

void TADOTable::post() {
  if (!isEditing(state_)) fail(kNotEditing);
  waitForRows();
  updateRecord();
  std::exception_ptr notReadBack;
  if (state_ == DataSetState::Insert || isModified()) notReadBack = writePending();
  const bool inserted = state_ == DataSetState::Insert;
  if (inserted) {
    current_ = static_cast<int>(recordset_->recordNumber()) - 1;
    cache_.clear();  // the rows after the new one moved down
  } else {
    cache_.erase(current_);
  }
  changeState(DataSetState::Browse);
  resetFlagsAfterChange();
  notify(DataEvent::StateChanged);
  notify(DataEvent::DataSetChanged);
  if (notReadBack) std::rethrow_exception(notReadBack);
}

void TADOTable::cancel() {
  if (!isEditing(state_)) return;
  const bool inserting = state_ == DataSetState::Insert;
  // A row a post found deleted by another client goes from the rows too.
  const bool deleted =
      !inserting && recordset_->isDeletedElsewhere(static_cast<std::size_t>(current_));
  changeState(DataSetState::Browse);
  if (deleted) {
    recordset_->forgetRow(static_cast<std::size_t>(current_));
    cache_.clear();
  }
  if (inserting || deleted) current_ = std::min(current_, recordCount() - 1);
  resetFlagsAfterChange();
  notify(DataEvent::StateChanged);
  notify(DataEvent::DataSetChanged);
}

// --- delete and refresh -------------------------------------------------------------------

void TADOTable::deleteRecord() {
  checkActive();
  if (state_ == DataSetState::Insert) {
    cancel();
    return;
  }
  if (isEmpty()) fail(kEmpty);
  waitForRows();
  callDataAccess(
      [this] {
        recordset_->cancelUpdate();
        recordset_->setRecordNumber(static_cast<std::size_t>(current_) + 1);
        concealSecretColumns();
        recordset_->deleteCurrent();
      },
      [this](const mysql::Error& error) {
        recordset_->cancelUpdate();
        if (error.kind() == mysql::ErrorKind::Conflict) {
          cache_.clear();  // the values read now, shown at once
          notify(DataEvent::DataSetChanged);
        }
      });
  cache_.clear();
  changeState(DataSetState::Browse);
  current_ = std::min(current_, recordCount() - 1);
  resetFlagsAfterChange();
  notify(DataEvent::StateChanged);
  notify(DataEvent::DataSetChanged);
}

void TADOTable::refresh() {
  checkBrowseMode();
  // A read that stopped early is started again from the first row, which is a refresh.
  if (readInterrupted_) {
    waitForRows();
    return;
  }
  waitForRows();
  // The fields are bound again by name: another client may have changed the table's columns.
  // A bound column gone or of another type fails as the open would, keeping the rows held.
  std::vector<int> columns;
  try {
    callDataAccess(
        [&] {
          if (current_ >= 0) recordset_->setRecordNumber(static_cast<std::size_t>(current_) + 1);
          recordset_->startRequery(
              [&](const std::vector<mysql::Column>& fetched) { columns = matchColumns(fetched); });
        },
        [this](const mysql::Error&) { rereadRows(); });  // what is shown is read again
  } catch (const EDatabaseError&) {
    rereadRows();
    throw;
  }
  bindFields(columns);
  // The old rows are gone; rows read again are converted again.
  cache_.clear();
  try {
    waitForRows();
  } catch (const EAbort&) {
    // The rows read again keep arriving in the background; show them as they are so far.
    rereadRows();
    throw;
  }
  rereadRows();
}

void TADOTable::rereadRows() {
  cache_.clear();
  const std::size_t number = recordset_->recordNumber();
  current_ = number > 0 ? static_cast<int>(number) - 1 : std::min(current_, recordCount() - 1);
  resetFlagsAfterChange();
  notify(DataEvent::DataSetChanged);
}

}  // namespace userdesk::data
