// SPDX-License-Identifier: MIT
// The recordset's streaming read: the table's rows fetched a slice at a time from the caller's
// event loop, the facts asked before the read starts, and the requery that finds the current
// row again among the rows as they arrive.
#include <algorithm>
#include <charconv>

#include "data/mysql/connection.h"
#include "data/mysql/error.h"
#include "data/mysql/recordset.h"
#include "data/mysql/recordset_internal.h"
#include "data/mysql/result.h"
#include "data/mysql/session.h"
#include "data/mysql/statements.h"

namespace userdesk::mysql {

namespace {

const char* const kReadingWait = "Reading the table\u2026";

}  // namespace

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
    const Value wanted = (*relocateValues_)[k];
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
  } else if (auto found = relocateColumns_.empty()
                              ? std::nullopt
                              : findRow(relocateColumns_, relocateValues_->values())) {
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

std::optional<std::size_t> Recordset::findRow(const std::vector<std::size_t>& columns,
                                              const RowValues& values) const {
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
  std::optional<KeptRow> current;
  const std::int64_t fallback = lookingAlready ? relocateFallback_ : position_;
  if (lookingAlready) {
    // The values looked for stay as they are.
    for (std::size_t column : identity) identityNames.push_back(columns_[column].name);
  } else if (!isBof() && !isEof()) {
    current.emplace(identity.size());
    for (std::size_t k = 0; k < identity.size(); ++k) {
      identityNames.push_back(columns_[identity[k]].name);
      current->set(k, store_->value(rows_[static_cast<std::size_t>(position_)], identity[k]));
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
  if (!lookingAlready) relocateValues_ = std::move(current);
  relocateFallback_ = fallback;
  relocating_ = true;
  foundAgain_ = false;
}

}  // namespace userdesk::mysql
