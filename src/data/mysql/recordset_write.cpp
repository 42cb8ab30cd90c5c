// SPDX-License-Identifier: MIT
// The recordset's write path: one row's INSERT, UPDATE or DELETE, its read-back (or the row the
// server returns), a write retried over a reopened connection, and the settling of a write that
// found no row as it was read.
#include <algorithm>

#include <errmsg.h>
#include <mysqld_error.h>

#include "data/mysql/connection.h"
#include "data/mysql/error.h"
#include "data/mysql/recordset.h"
#include "data/mysql/recordset_internal.h"
#include "data/mysql/result.h"
#include "data/mysql/session.h"
#include "data/mysql/statements.h"

namespace userdesk::mysql {

namespace {

const char* const kConflict = "The row was changed or deleted by another user since it was read";
const char* const kChanged = "The row was changed by another user since it was read: ";
const char* const kDeleted = "The row was deleted by another user since it was read";
const char* const kPostAgain =
    "Post again to store your values over theirs, or cancel to see theirs";
const char* const kDeleteAgain = "Delete again to delete it anyway";
const char* const kDeletedNotStored = "; it cannot be stored, cancel removes it";
const char* const kNewRowUnknowable =
    "The connection to the server was lost after the new row was sent, and whether it was stored "
    "cannot be known: cancel and refresh to look for it rather than posting it again";
const char* const kMayStoreTwice =
    "The new row may already be stored, as the connection was lost after it was sent: posting "
    "it again may store it twice. Cancel and refresh to look for it, or post once more to store "
    "it anyway";
const char* const kNoKeyUnknowable =
    "The connection to the server was lost after the change was sent, and whether it was stored "
    "cannot be known, as the table has no primary key: cancel and refresh to look at the row";

constexpr std::size_t kShownValueLength = 40;

// A value as a message shows it: quoted, cut at a whole character, control characters blanked.
std::string shownValue(Recordset::Value value) {
  if (!value) return "NULL";
  std::string text;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < value->size(); ++i) {
    const auto byte = static_cast<unsigned char>((*value)[i]);
    const bool startsCharacter = (byte & 0xC0) != 0x80;
    if (startsCharacter && ++characters > kShownValueLength) {
      text += "...";
      break;
    }
    text += byte < 0x20 || byte == 0x7F ? ' ' : static_cast<char>(byte);
  }
  return "\"" + text + "\"";
}

// A write whose connection was lost; `sent` when the statement may have reached the server.
struct LostWrite {
  Error cause;
  bool sent;
};

// What a write whose connection was lost could not find out, for its message.
const char* const kStoring = "it was stored";
const char* const kDeleting = "the row was deleted";
// What a write waits for, while the user waits for it.
const char* const kStoringWait = "Storing the row\u2026";
const char* const kDeletingWait = "Deleting the row\u2026";

// A write the user gave up: no new session is opened for it now.
bool isCancelled(const Error& error) {
  return error.kind() == ErrorKind::Cancelled || error.kind() == ErrorKind::OutcomeUnknown;
}

// The write stands, but its row could not be read: it shows the values sent.
Error notReadBackError(const Error& cause) {
  return Error(ErrorKind::NotReadBack,
               std::string("The row was stored but could not be read back: ") + cause.what(),
               cause.code());
}

}  // namespace

void Recordset::update(PriorAttempt prior) {
  if (!pending_) return;
  // Nothing can tell whether the last try stored this new row: the user hears so before it is
  // sent again, and only the post after that stores it.
  if (pending_->isNew && prior == PriorAttempt::OutcomeUnknowable)
    throw Error(ErrorKind::MayStoreTwice, kMayStoreTwice);
  finishReading();
  std::optional<Error> notReadBack;
  writeWithReconnect(kStoring, prior, [&](PriorAttempt attempt) {
    notReadBack.reset();
    if (pending_->isNew)
      insertPending(notReadBack, attempt);
    else
      updatePending(notReadBack, attempt);
  });
  pending_.reset();
  if (notReadBack) throw *notReadBack;
}

std::uint64_t Recordset::write(const SqlStatement& sql, const char* outcome,
                               std::uint64_t* insertId,
                               const std::function<void(Statement&)>& readResult) {
  const bool storing = outcome == kStoring;
  const char* const wait = storing ? kStoringWait : kDeletingWait;
  const std::string action = storing ? "Storing the row" : "Deleting the row";
  std::optional<Statement> statement;
  try {
    statement.emplace(connection_->session());
  } catch (const Error& error) {
    if (connection_->isOpen()) throw;
    throw LostWrite{error, false};  // nothing was sent
  }
  std::uint64_t found = 0;
  try {
    // Prepared and run in one round trip: the statement may have run once it is waited for.
    found = statement->executeWriteDirect(sql.sql, sql.parameters, wait, bool(readResult));
    if (insertId) *insertId = statement->insertId();
  } catch (const Error& error) {
    // The user gave up while another session held the row, and the server undid the try: the
    // session stays, and nothing is left to find out.
    if (appliedNothing(error))
      throw Error(
          ErrorKind::Cancelled,
          action + " was cancelled while another session held the row; nothing was changed");
    // The user gave up waiting for the server's answer: the session is closed, and nothing
    // tells yet whether the statement was applied. No new session is opened for it now.
    if (error.kind() == ErrorKind::Cancelled)
      throw Error(ErrorKind::OutcomeUnknown,
                  action + " was cancelled before the server answered; whether " +
                      std::string(outcome) + " will be checked at the next try");
    if (connection_->isOpen()) throw;
    // A refusal the server sent (a cluster node without quorum) applied nothing, nor did a
    // statement whose sending failed; a session that died or was killed under the statement
    // leaves its outcome open.
    const bool answered = error.kind() == ErrorKind::Server &&
                          error.code() != ER_CONNECTION_KILLED &&
                          error.code() != ER_SERVER_SHUTDOWN;
    throw LostWrite{error, !answered && error.code() != CR_ERR_NET_WRITE};
  }
  if (readResult) readResult(*statement);
  return found;
}

void Recordset::writeWithReconnect(const char* outcome, PriorAttempt prior,
                                   const std::function<void(PriorAttempt)>& attempt) {
  ensureOpen(outcome, prior == PriorAttempt::OutcomeUnknown);
  try {
    attempt(prior);
    return;
  } catch (const LostWrite& lost) {
    if (lost.sent) prior = PriorAttempt::OutcomeUnknown;
    ensureOpen(outcome, prior == PriorAttempt::OutcomeUnknown);
  } catch (const Error& error) {
    if (isCancelled(error) || connection_->isOpen()) throw;
    ensureOpen(outcome, prior == PriorAttempt::OutcomeUnknown);  // lost while only reading
  }
  try {
    attempt(prior);
  } catch (const LostWrite& lost) {
    throw lostConnection(lost.cause, true, lost.sent || prior == PriorAttempt::OutcomeUnknown,
                         outcome);
  } catch (const Error& error) {
    if (isCancelled(error) || connection_->isOpen()) throw;
    throw lostConnection(error, true, prior == PriorAttempt::OutcomeUnknown, outcome);
  }
}

const char* Recordset::readBack(const std::vector<std::size_t>& by, const RowValues& row) {
  return storeReturnedRow(query(selectRow(table_, columns_, by, row)));
}

const char* Recordset::storeReturnedRow(const ResultRows& fetched) {
  if (fetched.rows.empty() || fetched.columns.size() != columns_.size()) return nullptr;
  RowValues values;
  for (std::size_t i = 0; i < columns_.size(); ++i)
    values.push_back(fetched.store->value(fetched.rows[0], i));
  return store_->append(values);
}

// Reads back a row just written. The write has committed whatever happens here: a failure is
// noted for the caller (the row then shows the values sent), not thrown.
const char* Recordset::readBackWritten(const std::vector<std::size_t>& by, const RowValues& row,
                                       std::optional<Error>& notReadBack) {
  try {
    try {
      return readBack(by, row);
    } catch (const Error&) {
      if (connection_->isOpen()) throw;
      connection_->reconnect();  // lost just after the write: read it through a new session
      return readBack(by, row);
    }
  } catch (const Error& error) {
    notReadBack = notReadBackError(error);
    return nullptr;
  }
}

// The row as this client knows it after a write the server cannot be asked about: the stored
// values (none for a new row) with the pending ones over them.
const char* Recordset::rowFromPending(std::size_t index) const {
  return store_->append(rowValues(index, true));
}

// The values of row `index` as read or, `afterChange`, with the pending ones over them (a new
// row has only those).
RowValues Recordset::rowValues(std::size_t index, bool afterChange) const {
  RowValues values(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (afterChange && pending_->changed[i]) {
      values[i] = pending_->values[i];
    } else if (!afterChange || !pending_->isNew) {
      values[i] = store_->value(rows_[index], i);
    }
  }
  return values;
}

// Whether a row read from the server holds exactly the values the pending change sets.
bool Recordset::holdsPending(const char* row) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!pending_->changed[i]) continue;
    const Value held = store_->value(row, i);
    const Value wanted = pending_->values[i];
    if (held.has_value() != wanted.has_value() || (held && *held != *wanted)) return false;
  }
  return true;
}

void Recordset::placeNewRow(const char* row) {
  const std::size_t at = std::min(pending_->insertAt, rows_.size());
  rows_.insert(at, row);
  if (bookmarkIndexValid_) {
    bookmarkIndex_.push_back(static_cast<std::uint32_t>(at));
    ++bookmarkDrift_;
  }
  bookmarks_.insert(at, nextBookmark_++);
  position_ = static_cast<std::int64_t>(at);
}

// After a lost connection: looks for the new row by a unique key whose every column the row
// sets. Places it and returns true when found holding the values sent; false when it is surely
// not stored (or another row holds that key, which writing again reports). Throws
// OutcomeUnknowable when no such key exists.
bool Recordset::findLandedInsert() {
  const ResultRows keys = query(selectUniqueKeyColumns(table_));
  std::vector<std::pair<std::string, std::vector<std::size_t>>> indexes;
  for (const char* key : keys.rows) {
    const std::string name(keys.store->value(key, 0).value_or(""));
    if (indexes.empty() || indexes.back().first != name) indexes.push_back({name, {}});
    const int column = columnIndex(keys.store->value(key, 1).value_or(""));
    indexes.back().second.push_back(column < 0 ? SIZE_MAX : static_cast<std::size_t>(column));
  }
  for (const auto& [name, columns] : indexes) {
    // NULLs never clash in a unique key, so only a key set to values throughout finds the row.
    const bool usable = std::all_of(columns.begin(), columns.end(), [&](std::size_t c) {
      return c < columns_.size() && pending_->changed[c] && pending_->values[c].has_value();
    });
    if (!usable) continue;
    const char* row = readBack(columns, rowValues(0, true));
    if (!row || !holdsPending(row)) return false;
    placeNewRow(row);
    return true;
  }
  throw Error(ErrorKind::OutcomeUnknowable, kNewRowUnknowable);
}

void Recordset::insertPending(std::optional<Error>& notReadBack, PriorAttempt prior) {
  // An earlier attempt may have stored the row: find out before storing it again.
  if (prior == PriorAttempt::OutcomeUnknown && findLandedInsert()) return;
  if (connection_->session().returnsInsertedRows()) {
    // The server answers the write with the row as stored, defaults and new key included.
    const char* row = nullptr;
    try {
      write(insertRowReturning(table_, columns_, pending_->order, rowValues(0, true)), kStoring,
            nullptr, [&](Statement& statement) {
              try {
                row = storeReturnedRow(statement.fetchRows());
              } catch (const Error& error) {
                notReadBack = notReadBackError(error);
              }
            });
      placeNewRow(row ? row : rowFromPending(0));
      return;
    } catch (const Error& error) {
      // A user who may insert but not read every column: refused before anything was stored,
      // the row is stored without its answer and read back as far as the rights allow.
      if (error.code() != ER_TABLEACCESS_DENIED_ERROR &&
          error.code() != ER_COLUMNACCESS_DENIED_ERROR)
        throw;
    }
  }
  std::uint64_t insertId = 0;
  write(insertRow(table_, columns_, pending_->order, rowValues(0, true)), kStoring, &insertId);

  // The key the server gave the row comes with the INSERT's own result.
  const std::vector<std::size_t> keys = keyColumns();
  const auto autoIncrement = std::find_if(columns_.begin(), columns_.end(),
                                          [](const Column& c) { return c.autoIncrement; });
  std::vector<std::size_t> by;
  if (autoIncrement != columns_.end() && insertId != 0) {
    const auto column = static_cast<std::size_t>(autoIncrement - columns_.begin());
    if (!pending_->changed[column]) pending_->order.push_back(column);
    pending_->changed[column] = true;
    pending_->values.set(column, std::to_string(insertId));
    by = {column};
  } else if (!keys.empty() && std::all_of(keys.begin(), keys.end(),
                                          [&](std::size_t k) { return pending_->changed[k]; })) {
    by = keys;
  }
  // Read the new row back, so values the server filled in (defaults) show at once.
  const char* row = by.empty() ? nullptr : readBackWritten(by, rowValues(0, true), notReadBack);
  placeNewRow(row ? row : rowFromPending(0));
}

void Recordset::updatePending(std::optional<Error>& notReadBack, PriorAttempt prior) {
  checkCurrent();
  if (pending_->order.empty()) return;
  const std::size_t index = static_cast<std::size_t>(position_);
  const SqlStatement sql =
      updateRow(table_, columns_, pending_->order, rowValues(index, true), rowValues(index, false));
  // The session counts found rows: none found means the row is gone or no longer as read, or
  // holds this very change already, written by an attempt whose answer was lost.
  if (write(sql, kStoring) == 0) {
    rows_[index] = settleUnmatchedUpdate(index, prior);
    return;
  }

  const char* row = nullptr;
  if (!keyColumns().empty())
    row = readBackWritten(keyColumns(), rowValues(index, true), notReadBack);
  rows_[index] = row ? row : rowFromPending(index);
}

// An UPDATE found no row as it was read. Returns the row as stored when it holds this change
// from an earlier attempt; otherwise throws the conflict, with what the other client did.
const char* Recordset::settleUnmatchedUpdate(std::size_t index, PriorAttempt prior) {
  const bool mayHaveLanded = prior == PriorAttempt::OutcomeUnknown;
  if (keyColumns().empty())
    throw mayHaveLanded ? Error(ErrorKind::OutcomeUnknowable, kNoKeyUnknowable)
                        : Error(ErrorKind::Conflict, kConflict);
  const char* now = readBack(keyColumns(), rowValues(index, false));
  if (!now && mayHaveLanded) now = readBack(keyColumns(), rowValues(index, true));  // a changed key
  if (now && mayHaveLanded && holdsPending(now)) return now;
  if (!now) {
    deletedElsewhere_.push_back(bookmarks_[index]);
    throw Error(ErrorKind::Conflict, std::string(kDeleted) + kDeletedNotStored);
  }
  throwChanged(index, now, pending_->changed, kPostAgain);
}

// Takes in the row another client changed as the row's read values, and throws the conflict
// naming each of the `which` columns whose value differs, with the value it holds now.
void Recordset::throwChanged(std::size_t index, const char* now, const std::vector<bool>& which,
                             const char* advice) {
  std::string changes;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Value before = store_->value(rows_[index], i);
    const Value after = store_->value(now, i);
    if (!which[i] || before == after) continue;
    if (!changes.empty()) changes += ", ";
    const bool concealed = i < concealed_.size() && concealed_[i];
    changes += columns_[i].name +
               (concealed ? std::string(" was changed") : " is now " + shownValue(after));
  }
  rows_[index] = now;
  if (changes.empty()) throw Error(ErrorKind::Conflict, kConflict);
  throw Error(ErrorKind::Conflict, kChanged + changes + ". " + advice);
}

void Recordset::deleteCurrent() {
  checkCurrent();
  finishReading();
  writeWithReconnect(kDeleting, PriorAttempt::None, [&](PriorAttempt) {
    const std::size_t index = static_cast<std::size_t>(position_);
    // Every value must still be as read: a row another client changed is not deleted unseen.
    if (write(deleteRow(table_, columns_, rowValues(index, false)), kDeleting) == 0)
      settleUnmatchedDelete(index);
  });
  pending_.reset();
  forgetRow(static_cast<std::size_t>(position_));
}

// A DELETE found no row as it was read: gone already (by another client, or by an attempt whose
// answer was lost), which is what was asked; or changed, which is a conflict.
void Recordset::settleUnmatchedDelete(std::size_t index) {
  if (keyColumns().empty()) throw Error(ErrorKind::Conflict, kConflict);
  const char* now = readBack(keyColumns(), rowValues(index, false));
  if (!now) return;
  throwChanged(index, now, std::vector<bool>(columns_.size(), true), kDeleteAgain);
}

}  // namespace userdesk::mysql
