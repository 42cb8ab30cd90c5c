// SPDX-License-Identifier: MIT
#include "data/mysql/recordset.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <errmsg.h>
#include <mysqld_error.h>

#include "data/mysql/ascii.h"
#include "data/mysql/connection.h"
#include "data/mysql/error.h"
#include "data/mysql/result.h"
#include "data/mysql/session.h"
#include "data/mysql/statements.h"

namespace userdesk::mysql {

namespace {

constexpr std::uint32_t kNoRow = UINT32_MAX;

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

}  // namespace

struct Recordset::Pending {
  bool isNew = false;
  std::size_t insertAt = SIZE_MAX;
  std::vector<std::optional<std::string>> values;
  std::vector<bool> changed;
  std::vector<std::size_t> order;  // columns in the order they were first set
};

// The unbuffered result of the running read. Given up before its end, the rows not read are
// left to the session to skip, a slice at a time from the caller's event loop, rather than
// all at once here.
struct Recordset::Reader {
  Reader(Result result, const Session& session, Connection& connection)
      : result(std::move(result)), sessionId(session.id()), connection(&connection) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    Session* session = connection->currentSession();
    if (session && session->id() == sessionId && !session->isLost()) {
      session->leaveUnread(std::move(result));
    } else {
      // The session closed or was lost under the read: its rows went with the socket.
      result.dropUnread();
    }
  }
  Result result;
  std::uint64_t sessionId;  // the session the rows come over
  Connection* connection;
};

namespace {

// What a write whose connection was lost could not find out, for its message.
const char* const kStoring = "it was stored";
const char* const kDeleting = "the row was deleted";
// What a write waits for, while the user waits for it.
const char* const kStoringWait = "Storing the row\u2026";
const char* const kDeletingWait = "Deleting the row\u2026";
const char* const kReadingWait = "Reading the table\u2026";

// A write the user gave up: no new session is opened for it now.
bool isCancelled(const Error& error) {
  return error.kind() == ErrorKind::Cancelled || error.kind() == ErrorKind::OutcomeUnknown;
}

// The error for a connection lost during an operation that cannot go on; `cause` says why.
Error lostConnection(const Error& cause, bool reopened, bool outcomeUnknown, const char* outcome) {
  std::string text = reopened ? "The connection to the server was lost again"
                              : "The connection to the server was lost and could not be opened "
                                "again";
  if (outcomeUnknown && outcome)
    text += std::string("; whether ") + outcome + " will be checked at the next try";
  text += ": ";
  text += cause.what();
  return Error(outcomeUnknown ? ErrorKind::OutcomeUnknown : cause.kind(), text, cause.code());
}

// The write stands, but its row could not be read: it shows the values sent.
Error notReadBackError(const Error& cause) {
  return Error(ErrorKind::NotReadBack,
               std::string("The row was stored but could not be read back: ") + cause.what(),
               cause.code());
}

}  // namespace

Recordset::Recordset(Connection& connection, std::string table)
    : connection_(&connection), table_(std::move(table)) {}

Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

// The server takes as long over a read as the client takes to fetch its rows, which at millions
// of rows, fetched from the event loop, is far beyond any command timeout: the table's read runs
// without the limit.
std::string Recordset::readAll() {
  const std::string all = selectAllRows(table_);
  return connection_->session().limitsStatementTime()
             ? "SET STATEMENT max_statement_time = 0 FOR " + all
             : all;
}

Recordset Recordset::openTable(Connection& connection, std::string_view table) {
  Recordset recordset = startTable(connection, table);
  recordset.finishReading();
  return recordset;
}

Recordset Recordset::startTable(Connection& connection, std::string_view table) {
  Recordset recordset(connection, std::string(table));
  std::vector<std::string> readOnly;
  recordset.readWithReconnect([&] {
    // Asked before the read starts: while it runs, the session can do nothing else.
    readOnly = recordset.tableFacts();
    recordset.reader_ = recordset.startReading(recordset.readAll(), recordset.columns_);
  });
  markReadOnly(recordset.columns_, readOnly);
  recordset.store_ = std::make_unique<RowStore>(recordset.columns_.size());
  recordset.position_ = 0;  // the first row, or EOF when there is none
  return recordset;
}

std::unique_ptr<Recordset::Reader> Recordset::startReading(const std::string& sql,
                                                           std::vector<Column>& columns) {
  // Unbuffered: rows go straight from the network buffer into the row store.
  Session& session = connection_->session();
  Result result = session.query(sql, Transfer::Streamed, kReadingWait);
  if (!result) throw Error(ErrorKind::Usage, "The statement returned no rows: " + sql);
  auto reader = std::make_unique<Reader>(std::move(result), session, *connection_);
  columns = reader->result.columns();
  return reader;
}

bool Recordset::fetchSome(std::chrono::steady_clock::duration budget) {
  if (!reader_) return true;
  const auto deadline = std::chrono::steady_clock::now() + budget;
  const Result& result = reader_->result;
  for (;;) {
    for (int i = 0; i < 512; ++i) {
      MYSQL_ROW row = nullptr;
      try {
        row = result.fetchRow(kReadingWait);
      } catch (const Error&) {
        reader_.reset();  // the wait was given up: the read ends with the rows it has
        throw;
      }
      if (!row) {
        const bool failed = result.failed();
        Error error = failed ? result.error() : Error(ErrorKind::Usage, "");
        reader_.reset();
        // A failed read keeps the row to find again, for a read started again after it.
        if (failed) throw error;
        readingDone();
        return true;
      }
      rows_.push_back(store_->append(row, result.lengths()));
      if (bookmarkIndexValid_)
        bookmarkIndex_.push_back(static_cast<std::uint32_t>(rows_.size() - 1));
      bookmarks_.push_back(nextBookmark_++);
      if (relocating_) relocateIfFound(rows_.size() - 1);
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

void Recordset::finishReading() {
  while (!fetchSome(std::chrono::hours(1))) {
  }
}

void Recordset::cancelReading() noexcept {
  reader_.reset();
  relocating_ = false;
  position_ = std::clamp<std::int64_t>(position_, 0, static_cast<std::int64_t>(rows_.size()));
}

void Recordset::readUpTo(std::size_t index) {
  while (reader_ && index >= rows_.size()) fetchSome(std::chrono::milliseconds(20));
}

// The row that was current, found as soon as it arrives, so that it can be current again
// before the whole table is read.
void Recordset::relocateIfFound(std::size_t index) {
  if (!relocateValues_ || relocateColumns_.empty()) return;
  for (std::size_t k = 0; k < relocateColumns_.size(); ++k) {
    const Value stored = store_->value(rows_[index], relocateColumns_[k]);
    const std::optional<std::string>& wanted = (*relocateValues_)[k];
    if (stored.has_value() != wanted.has_value() || (stored && *stored != *wanted)) return;
  }
  position_ = static_cast<std::int64_t>(index);
  relocating_ = false;
  foundAgain_ = true;
  relocateValues_.reset();
}

void Recordset::readingDone() {
  if (!relocating_) return;
  relocating_ = false;
  const std::int64_t count = static_cast<std::int64_t>(rows_.size());
  if (!relocateValues_) {
    position_ = std::clamp<std::int64_t>(relocateFallback_, -1, count);
  } else if (auto found = relocateColumns_.empty() ? std::nullopt
                                                   : findRow(relocateColumns_, *relocateValues_)) {
    position_ = static_cast<std::int64_t>(*found);
    foundAgain_ = true;
  } else {
    position_ =
        std::clamp<std::int64_t>(relocateFallback_, 0, std::max<std::int64_t>(count - 1, 0));
  }
  relocateValues_.reset();
}

ResultRows Recordset::query(const SqlStatement& statement) {
  return Statement(connection_->session())
      .queryDirect(statement.sql, statement.parameters, kReadingWait);
}

// On a cluster node, a table whose engine the cluster does not replicate would keep its changes
// on this one node: it is refused with the reason rather than edited.
std::vector<std::string> Recordset::tableFacts() {
  const ResultRows facts = query(selectTableFacts(table_, connection_->session().isClusterNode()));
  std::vector<std::string> readOnly;
  estimatedRows_ = 0;
  for (const char* row : facts.rows) {
    const std::string_view kind = facts.store->value(row, 0).value_or("");
    const Value value = facts.store->value(row, 1);
    if (kind == "engine")
      throw Error(ErrorKind::Usage, "The table " + table_ + " uses the storage engine " +
                                        std::string(value.value_or("")) +
                                        ", which the cluster does not replicate: its changes "
                                        "would stay on one node");
    if (kind == "estimate" && value)
      std::from_chars(value->data(), value->data() + value->size(), estimatedRows_);
    if (kind == "read-only" && value) readOnly.emplace_back(*value);
  }
  return readOnly;
}

// The result metadata names the base table even for columns the server will not write:
// generated columns, and every column of a view that cannot be updated (DISTINCT, GROUP BY...).
std::vector<std::string> Recordset::readOnlyColumnNames() {
  const ResultRows described = query(selectReadOnlyColumns(table_));
  std::vector<std::string> names;
  for (const char* row : described.rows)
    if (const Value name = described.store->value(row, 0)) names.emplace_back(*name);
  return names;
}

void Recordset::markReadOnly(std::vector<Column>& columns, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (const int index = columnIndex(columns, name); index >= 0)
      columns[static_cast<std::size_t>(index)].updatable = false;
}

int Recordset::columnIndex(const std::vector<Column>& columns, std::string_view name) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (equalsIgnoringCase(columns[i].name, name)) return static_cast<int>(i);
  return -1;
}

bool Recordset::isUpdatable() const {
  return std::any_of(columns_.begin(), columns_.end(), [](const Column& c) { return c.updatable; });
}

// --- position -----------------------------------------------------------------------------

void Recordset::checkNoPendingChange() const {
  if (pending_)
    throw Error(ErrorKind::Usage, "Write or cancel the pending change of the row before moving");
}

void Recordset::checkCurrent() const {
  if (isBof() || isEof()) throw Error(ErrorKind::Usage, "There is no current row");
}

void Recordset::moveFirst() {
  checkNoPendingChange();
  position_ = 0;
}

void Recordset::moveLast() {
  checkNoPendingChange();
  finishReading();
  position_ = rows_.empty() ? 0 : static_cast<std::int64_t>(rows_.size()) - 1;
}

void Recordset::moveNext() {
  checkNoPendingChange();
  if (position_ >= 0) readUpTo(static_cast<std::size_t>(position_) + 1);
  if (!isEof()) ++position_;
}

void Recordset::movePrevious() {
  checkNoPendingChange();
  if (!isBof()) --position_;
}

std::size_t Recordset::recordNumber() const {
  return isBof() || isEof() ? 0 : static_cast<std::size_t>(position_) + 1;
}

void Recordset::setRecordNumber(std::size_t number) {
  checkNoPendingChange();
  if (number > 0) readUpTo(number - 1);
  if (number < 1 || number > rows_.size())
    throw Error(ErrorKind::Usage, "Record number " + std::to_string(number) + " is out of range");
  position_ = static_cast<std::int64_t>(number) - 1;
}

Bookmark Recordset::bookmark() const {
  checkCurrent();
  return bookmarks_[static_cast<std::size_t>(position_)];
}

void Recordset::moveToBookmark(Bookmark bookmark) {
  checkNoPendingChange();
  if (bookmark >= nextBookmark_ && isReading()) finishReading();
  const std::optional<std::size_t> row = rowOfBookmark(bookmark);
  if (!row) throw Error(ErrorKind::Usage, "The bookmark names no row of this recordset");
  position_ = static_cast<std::int64_t>(*row);
}

// The index remembers where each row was; every insert or delete since moved a row by one
// place at most, so the row is found within that many places of where it was. The index is
// built again only after a few thousand such changes, which keeps a lookup after inserting or
// deleting a row about as cheap at ten million rows as at ten thousand.
std::optional<std::size_t> Recordset::rowOfBookmark(Bookmark bookmark) const {
  constexpr std::size_t kMaxDrift = 4096;
  if (!bookmarkIndexValid_ || bookmarkDrift_ > kMaxDrift) {
    bookmarkIndex_.assign(nextBookmark_, kNoRow);
    for (std::size_t i = 0; i < bookmarks_.size(); ++i)
      bookmarkIndex_[bookmarks_[i]] = static_cast<std::uint32_t>(i);
    bookmarkIndexValid_ = true;
    bookmarkDrift_ = 0;
  }
  if (bookmark >= bookmarkIndex_.size() || bookmarkIndex_[bookmark] == kNoRow) return std::nullopt;
  const std::size_t was = bookmarkIndex_[bookmark];
  for (std::size_t distance = 0; distance <= bookmarkDrift_; ++distance) {
    for (const std::size_t index : {was + distance, was - distance}) {
      if (index < bookmarks_.size() && bookmarks_[index] == bookmark) {
        bookmarkIndex_[bookmark] = static_cast<std::uint32_t>(index);
        return index;
      }
    }
  }
  bookmarkIndexValid_ = false;  // never expected: a row moved further than the changes allow
  return rowOfBookmark(bookmark);
}

// --- values -------------------------------------------------------------------------------

Recordset::Value Recordset::value(std::size_t column) const {
  if (column >= columns_.size()) throw Error(ErrorKind::Usage, "No such column");
  if (pending_) {
    if (pending_->changed[column]) {
      const auto& pendingValue = pending_->values[column];
      return pendingValue ? Value(*pendingValue) : std::nullopt;
    }
    if (pending_->isNew) return std::nullopt;
  }
  checkCurrent();
  return store_->value(rows_[static_cast<std::size_t>(position_)], column);
}

std::optional<std::int64_t> Recordset::intValue(std::size_t column) const {
  const Value text = value(column);
  if (!text) return std::nullopt;
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
  if (error != std::errc() || end != text->data() + text->size())
    throw Error(ErrorKind::Usage, "The value of " + columns_[column].name + " is not an integer");
  return number;
}

std::optional<double> Recordset::doubleValue(std::size_t column) const {
  const Value text = value(column);
  if (!text) return std::nullopt;
  double number = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
  if (error != std::errc() || end != text->data() + text->size())
    throw Error(ErrorKind::Usage, "The value of " + columns_[column].name + " is not a number");
  return number;
}

Recordset::Value Recordset::valueAt(std::size_t index, std::size_t column) const {
  if (index >= rows_.size() || column >= columns_.size())
    throw Error(ErrorKind::Usage, "No such row or column");
  return store_->value(rows_[index], column);
}

// --- changes ------------------------------------------------------------------------------

bool Recordset::isAdding() const {
  return pending_ && pending_->isNew;
}

void Recordset::addNew(std::size_t index) {
  finishReading();
  if (!isUpdatable()) throw Error(ErrorKind::Usage, "The rows cannot be changed");
  pending_ = std::make_unique<Pending>();
  pending_->isNew = true;
  pending_->insertAt = std::min(index, rows_.size());
  pending_->values.resize(columns_.size());
  pending_->changed.resize(columns_.size());
}

void Recordset::setValue(std::size_t column, Value value) {
  if (column >= columns_.size()) throw Error(ErrorKind::Usage, "No such column");
  if (!pending_) {
    checkCurrent();
    pending_ = std::make_unique<Pending>();
    pending_->values.resize(columns_.size());
    pending_->changed.resize(columns_.size());
  }
  if (!pending_->changed[column]) pending_->order.push_back(column);
  pending_->changed[column] = true;
  pending_->values[column] = value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

void Recordset::cancelUpdate() {
  pending_.reset();
}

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

// --- a lost connection --------------------------------------------------------------------

void Recordset::ensureOpen(const char* outcome, bool outcomeUnknown) {
  if (connection_->isOpen()) return;
  try {
    connection_->reconnect();
  } catch (const Error& login) {
    throw lostConnection(login, false, outcomeUnknown, outcome);
  }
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

void Recordset::readWithReconnect(const std::function<void()>& read) {
  ensureOpen(nullptr, false);
  try {
    read();
    return;
  } catch (const Error& error) {
    // A read the user gave up opens no new session now.
    if (error.kind() == ErrorKind::Cancelled || connection_->isOpen()) throw;
    ensureOpen(nullptr, false);
  }
  try {
    read();
  } catch (const Error& error) {
    if (error.kind() == ErrorKind::Cancelled || connection_->isOpen()) throw;
    throw lostConnection(error, true, false, nullptr);
  }
}

std::vector<std::size_t> Recordset::keyColumns() const {
  std::vector<std::size_t> keys;
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].primaryKey) keys.push_back(i);
  return keys;
}

const char* Recordset::readBack(const std::vector<std::size_t>& by, const RowValues& row) {
  return storeReturnedRow(query(selectRow(table_, columns_, by, row)));
}

const char* Recordset::storeReturnedRow(const ResultRows& fetched) {
  if (fetched.rows.empty() || fetched.columns.size() != columns_.size()) return nullptr;
  std::vector<Value> values;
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
      if (pending_->values[i]) values[i] = *pending_->values[i];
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
    const auto& wanted = pending_->values[i];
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
    pending_->values[column] = std::to_string(insertId);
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

void Recordset::setConcealed(std::size_t column, bool concealed) {
  if (concealed_.size() <= column) concealed_.resize(column + 1, false);
  concealed_[column] = concealed;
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

bool Recordset::isDeletedElsewhere(std::size_t index) const {
  return index < rows_.size() && std::find(deletedElsewhere_.begin(), deletedElsewhere_.end(),
                                           bookmarks_[index]) != deletedElsewhere_.end();
}

void Recordset::forgetRow(std::size_t index) {
  if (index >= rows_.size()) return;
  std::erase(deletedElsewhere_, bookmarks_[index]);
  if (bookmarkIndexValid_) {
    bookmarkIndex_[bookmarks_[index]] = kNoRow;
    ++bookmarkDrift_;
  }
  rows_.erase(index);
  bookmarks_.erase(index);
}

std::optional<std::size_t> Recordset::findRow(
    const std::vector<std::size_t>& columns,
    const std::vector<std::optional<std::string>>& values) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < columns.size() && same; ++k) {
      const Value stored = store_->value(rows_[i], columns[k]);
      same = stored.has_value() == values[k].has_value() && (!stored || *stored == *values[k]);
    }
    if (same) return i;
  }
  return std::nullopt;
}

void Recordset::requery(const std::function<void(const std::vector<Column>&)>& accept) {
  startRequery(accept);
  finishReading();
}

void Recordset::startRequery(const std::function<void(const std::vector<Column>&)>& accept) {
  checkNoPendingChange();
  finishReading();
  // Remember the current row by its key (or all its values), by column name, to find it again.
  // A read that failed before it found the row it looked for looks for that row again.
  const bool lookingAlready = relocating_;
  std::vector<std::size_t> identity = lookingAlready ? relocateColumns_ : keyColumns();
  if (identity.empty() && !lookingAlready)
    for (std::size_t i = 0; i < columns_.size(); ++i) identity.push_back(i);
  std::vector<std::string> identityNames;
  std::optional<std::vector<std::optional<std::string>>> current;
  const std::int64_t fallback = lookingAlready ? relocateFallback_ : position_;
  if (lookingAlready) {
    for (std::size_t column : identity) identityNames.push_back(columns_[column].name);
    current = relocateValues_;
  } else if (!isBof() && !isEof()) {
    current.emplace();
    for (std::size_t column : identity) {
      identityNames.push_back(columns_[column].name);
      const Value v = store_->value(rows_[static_cast<std::size_t>(position_)], column);
      current->push_back(v ? std::optional<std::string>(std::string(*v)) : std::nullopt);
    }
  }

  std::vector<std::string> readOnly;
  std::vector<Column> columns;
  std::unique_ptr<Reader> reader;
  readWithReconnect([&] {
    readOnly = readOnlyColumnNames();
    reader = startReading(readAll(), columns);
  });
  markReadOnly(columns, readOnly);
  if (accept) accept(columns);
  // The old rows stay until the new columns are taken; then they go before the new rows come,
  // so the two sets are never held at once.
  columns_ = std::move(columns);
  store_ = std::make_unique<RowStore>(columns_.size());
  rows_.release();
  bookmarks_.release();
  bookmarkIndexValid_ = false;
  reader_ = std::move(reader);
  deletedElsewhere_.clear();

  // The identity is found again by name; a key column gone leaves only the old position.
  relocateColumns_.clear();
  for (const std::string& name : identityNames)
    if (const int column = columnIndex(name); column >= 0)
      relocateColumns_.push_back(static_cast<std::size_t>(column));
  if (relocateColumns_.size() != identityNames.size()) relocateColumns_.clear();
  relocateValues_ = std::move(current);
  relocateFallback_ = fallback;
  relocating_ = true;
  foundAgain_ = false;
}

}  // namespace userdesk::mysql
