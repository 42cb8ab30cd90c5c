// SPDX-License-Identifier: MIT
// The table's background read: the rows of an open or a refresh arrive a slice at a time from
// the event loop, operations that need every row wait for the rest, and a read the connection
// lost is started again. The state machine is in ado_table.cpp.
#include <QPointer>

#include <algorithm>

#include "data/ado_connection.h"
#include "data/ado_table.h"
#include "data/call_data_access.h"
#include "data/hooks.h"
#include "data/mysql/connection.h"
#include "data/mysql/recordset.h"

namespace userdesk::data {

namespace {

std::chrono::nanoseconds readSliceTime = TADOTable::kDefaultReadSlice;

const char* const kReadStopped =
    "Waiting for the rest of the rows was cancelled; the rows read so far are shown, and the "
    "rest is read when needed";
const char* const kLostAgain =
    "The connection to the server was lost again while the table was read again; the rows read "
    "so far are shown";
const char* const kEditedRowGone =
    "The row being edited was not found when the table was read again after the connection was "
    "lost; it was deleted by another user, and the changes to it were not stored";

}  // namespace

const char* const TADOTable::kReadCancelled = "Reading the rows was cancelled; the table is closed";
const char* const TADOTable::kWaitCancelled = "Waiting for the rest of the rows was cancelled";

void TADOTable::setReadSlice(std::chrono::nanoseconds slice) {
  readSliceTime = slice;
}

std::chrono::nanoseconds TADOTable::readSliceDuration() {
  return readSliceTime;
}

bool TADOTable::isReading() const {
  return recordset_ && recordset_->isReading();
}

qint64 TADOTable::estimatedRowCount() const {
  return recordset_ ? static_cast<qint64>(recordset_->estimatedRowCount()) : 0;
}

bool TADOTable::readSlice(std::chrono::steady_clock::duration budget) {
  const bool nested = inSlice_;
  inSlice_ = true;
  struct EndOfSlice {
    bool& flag;
    bool nested;
    ~EndOfSlice() { flag = nested; }
  } endOfSlice{inSlice_, nested};
  try {
    return recordset_->fetchSome(budget);
  } catch (const mysql::Error& error) {
    if (!connection_->handle().isOpen() || error.kind() == mysql::ErrorKind::Cancelled) {
      // The rows read so far stay shown, with the current row and any pending edit; the rest
      // is read again over a new session.
      readInterrupted_ = true;
      readTimer_.stop();
      Q_EMIT readProgress();
      if (error.kind() == mysql::ErrorKind::Cancelled) throw EAbort(Text(kReadStopped));
      return false;
    }
    // Part of the rows is not the table: the open or refresh fails as a whole.
    const bool wasActive = isActive();
    closeCursor();
    if (wasActive) notify(DataEvent::StateChanged);
    Q_EMIT readProgress();
    raiseDataAccessError(error);
  }
}

void TADOTable::restartRead() {
  std::vector<int> columns;
  const int current = current_;
  callDataAccess([&] {
    if (!recordset_->isLookingForRow() && current >= 0 && current < recordCount())
      recordset_->setRecordNumber(static_cast<std::size_t>(current) + 1);
    recordset_->startRequery(
        [&](const std::vector<mysql::Column>& fetched) { columns = matchColumns(fetched); });
  });
  readInterrupted_ = false;
  bindFields(columns);
  cache_.clear();
  // The rows read again replace the old ones from the first: until the current row is among
  // them it cannot be shown, so this waits for it as an operation waits for rows.
  QPointer<TADOTable> self(this);
  const bool waitedAlready = waiting_;
  waiting_ = true;
  Q_EMIT readProgress();
  bool givenUp = false;
  try {
    while (isReading() && recordset_->isLookingForRow()) {
      readSlice(readSliceTime);
      if (readInterrupted_) fail(kLostAgain);
      Q_EMIT readProgress();
      // Browsing, the user may give the search up (the first row becomes current); an edit
      // must find its own row before anything else can happen to it.
      if (const ReadWait& wait = readWait(); wait && !wait(*this) && !isEditing(state_)) {
        givenUp = true;
        break;
      }
      if (!self) throw EAbort(Text());  // the window went away meanwhile
    }
  } catch (...) {
    if (self) waiting_ = waitedAlready;
    throw;
  }
  waiting_ = waitedAlready;
  const bool found = !givenUp && recordset_->foundRowAgain();
  if (givenUp) recordset_->stopLookingForRow();
  if (found) {
    current_ = static_cast<int>(recordset_->recordNumber()) - 1;
  } else {
    current_ = std::min(std::max(current, 0), recordCount() - 1);
    if (isEditing(state_)) {
      // Its row is gone: the edit has nothing left to store into.
      changeState(DataSetState::Browse);
      resetFlagsAfterChange();
      notify(DataEvent::StateChanged);
      notify(DataEvent::DataSetChanged);
      if (isReading() && !waiting_) readTimer_.start();
      Q_EMIT readProgress();
      fail(kEditedRowGone);
    }
  }
  resetFlagsAfterChange();
  if (isEditing(state_) && current_ == current) {
    // The edited row stands where it stood: the controls keep what is typed in them as it is.
    notify(DataEvent::RowsAdded);
  } else {
    if (isEditing(state_)) notify(DataEvent::UpdateRecord);  // typed input goes with the row
    notify(DataEvent::DataSetChanged);
  }
  if (isReading() && !waiting_) readTimer_.start();
  Q_EMIT readProgress();
}

void TADOTable::restartReadInBackground() {
  if (!readInterrupted_ || waiting_ || inSlice_ || !isActive()) return;
  try {
    restartRead();
  } catch (...) {
    reportError(std::current_exception(), this);
  }
}

void TADOTable::afterSlice(int rowsBefore) {
  if (!isReading()) readTimer_.stop();
  if (recordCount() > rowsBefore && state_ == DataSetState::Browse && current_ < 0) {
    // The first rows of a table that looked empty: the first one becomes current.
    current_ = 0;
    bof_ = true;
    eof_ = false;
    notify(DataEvent::DataSetChanged);
  } else if (recordCount() > rowsBefore) {
    notify(DataEvent::RowsAdded);
  }
  Q_EMIT readProgress();
}

void TADOTable::readInBackground() {
  // The waiting operation reads meanwhile; a slice waiting for the server runs the event loop.
  if (waiting_ || inSlice_) return;
  if (!isReading()) {
    readTimer_.stop();
    return;
  }
  const int before = recordCount();
  try {
    readSlice(readSliceTime);
    if (readInterrupted_) {
      // Not from inside the timer: the new session's login step may open a dialog.
      QMetaObject::invokeMethod(this, &TADOTable::restartReadInBackground, Qt::QueuedConnection);
      afterSlice(before);
      return;
    }
  } catch (const EAbort&) {
    // The user gave the wait for the server up: the table stays as it is.
    afterSlice(before);
    return;
  } catch (...) {
    // Reported once the state is settled, and not from inside the timer.
    reportErrorLater(std::current_exception(), this);
    return;
  }
  afterSlice(before);
}

void TADOTable::waitForRows() {
  if ((!isReading() && !readInterrupted_) || waiting_) return;
  QPointer<TADOTable> self(this);
  waiting_ = true;
  Q_EMIT readProgress();
  bool cancelled = false;
  try {
    // A read the connection lost is started again once, here; lost again, the operation fails.
    if (readInterrupted_) restartRead();
    bool restarted = false;
    for (;;) {
      const int before = recordCount();
      bool done = readSlice(readSliceTime);
      if (readInterrupted_ && !restarted) {
        restarted = true;
        restartRead();
        done = !isReading();
      } else if (readInterrupted_) {
        fail(kLostAgain);
      }
      afterSlice(before);
      if (done) break;
      if (const ReadWait& wait = readWait(); wait && !wait(*this)) {
        cancelled = true;
        break;
      }
      if (!self) throw EAbort(Text());  // the window went away meanwhile
      if (!isReading()) break;
    }
  } catch (...) {
    if (self) waiting_ = false;
    throw;
  }
  waiting_ = false;
  Q_EMIT readProgress();
  if (cancelled) {
    // Only the waiting operation gives up: the rows go on arriving from the event loop, and
    // the table, its current row and any pending edit stay as they are.
    if (isReading()) readTimer_.start();
    throw EAbort(Text(kWaitCancelled));
  }
}

void TADOTable::waitForUnreadRows() {
  QPointer<TADOTable> self(this);
  QPointer<TADOConnection> connection(connection_);
  mysql::Connection& handle = connection_->handle();
  while (!handle.skipUnreadRows(readSliceTime)) {
    if (const ReadWait& wait = readWait(); wait && !wait(*this)) fail(kReadCancelled);
    if (!self || !connection) throw EAbort(Text());  // the window went away meanwhile
  }
}

void TADOTable::cancelReading() {
  if (!isReading()) return;
  recordset_->cancelReading();
  closeCursor();
  notify(DataEvent::StateChanged);
  Q_EMIT readProgress();
}

}  // namespace userdesk::data
