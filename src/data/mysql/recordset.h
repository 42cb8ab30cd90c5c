// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/mysql/chunked_list.h"
#include "data/mysql/column.h"
#include "data/mysql/error.h"
#include "data/mysql/row_store.h"
#include "data/mysql/statements.h"

namespace userdesk::mysql {

class Connection;
class Statement;
struct ResultRows;

// Stable name of a row for as long as the recordset holds it (a requery starts new names).
using Bookmark = std::uint32_t;

// Every row of one table, held on the client (a static cursor): moves, reads and positioning
// work on the client copy in O(1); add, update and delete write one row to the server with one
// statement, optimistically: a row changed or deleted by another client since it was read is
// not overwritten, the write fails with ErrorKind::Conflict instead, naming what the other
// client wrote and taking it in as the row's read values, so that writing again overwrites it
// knowingly.
//
// A connection found lost is opened again (Connection::reconnect, which runs the login step) and
// the operation is tried once more. A write whose connection was lost after it was sent may or
// may not have been applied: it is never reported done or failed on a guess, nor simply sent
// again; the row is read back by its key (a new row by a unique key set in it) to find out.
//
// Values are the text the server sends (utf8mb4 for character columns, raw bytes for binary
// ones); std::nullopt is SQL NULL.
class Recordset {
 public:
  using Value = std::optional<std::string_view>;

  // Runs SELECT * on the table and fetches every row. Throws Error.
  static Recordset openTable(Connection& connection, std::string_view table);
  // Runs SELECT * on the table and describes its columns; the rows then arrive by fetchSome()
  // or finishReading(). Until the read is complete the session is busy: every operation that
  // needs the server or the rows not yet read (moveLast, update, requery...) finishes it first.
  static Recordset startTable(Connection& connection, std::string_view table);

  // --- reading ----------------------------------------------------------------------------
  bool isReading() const { return reader_ != nullptr; }
  // Reads rows for about `budget`; returns true once every row is read. Throws Error: the
  // read then ends, the rows read so far stay.
  bool fetchSome(std::chrono::steady_clock::duration budget);
  void finishReading();
  // Ends the read early. The rest of the result is left to the connection to skip
  // (Connection::skipUnreadRows); the session runs nothing else until it has.
  void cancelReading() noexcept;
  // The server's estimate of the table's rows when the read started; 0 when it has none.
  std::size_t estimatedRowCount() const { return estimatedRows_; }
  // After startRequery: true until the row that was current is found again among the rows
  // read (it is then current again) or the read is complete; foundRowAgain() tells which.
  // A read that fails before keeps looking for the same row when it is started again.
  bool isLookingForRow() const { return relocating_; }
  bool foundRowAgain() const { return foundAgain_; }
  // Gives the search up: the current row stays where it is.
  void stopLookingForRow() noexcept {
    relocating_ = false;
    relocateValues_.reset();
  }

  Recordset(Recordset&&) noexcept;
  Recordset& operator=(Recordset&&) noexcept;
  ~Recordset();

  const std::vector<Column>& columns() const { return columns_; }
  // -1 when there is no column of that name (compared without regard to ASCII letter case).
  int columnIndex(std::string_view name) const { return columnIndex(columns_, name); }
  static int columnIndex(const std::vector<Column>& columns, std::string_view name);
  // True when the rows come from one base table that has columns this layer can write.
  bool isUpdatable() const;

  // --- position ---------------------------------------------------------------------------
  // The rows read so far (all of them once the read is complete).
  std::size_t recordCount() const { return rows_.size(); }
  // Before the first row (BOF) or after the last (EOF); both on an empty recordset.
  bool isBof() const { return position_ < 0 || rows_.empty(); }
  bool isEof() const { return position_ >= static_cast<std::int64_t>(rows_.size()); }
  void moveFirst();
  void moveLast();
  void moveNext();      // past the last row: EOF
  void movePrevious();  // before the first row: BOF
  // 1-based number of the current row; 0 at BOF or EOF.
  std::size_t recordNumber() const;
  // Throws Error(Usage) outside 1..recordCount().
  void setRecordNumber(std::size_t number);
  // Throws Error(Usage) at BOF or EOF.
  Bookmark bookmark() const;
  // Throws Error(Usage) for a bookmark of a row this recordset no longer holds.
  void moveToBookmark(Bookmark bookmark);

  // --- values -----------------------------------------------------------------------------
  // A value of the current row; while a change is pending, the pending value where one is set.
  Value value(std::size_t column) const;
  bool isNull(std::size_t column) const { return !value(column).has_value(); }
  std::optional<std::int64_t> intValue(std::size_t column) const;
  std::optional<double> doubleValue(std::size_t column) const;
  // A stored value of any row (0-based index), whatever the current row.
  Value valueAt(std::size_t index, std::size_t column) const;

  // --- changes ----------------------------------------------------------------------------
  // Starts a new row, to stand before row `index` once written (default: after the last row).
  void addNew(std::size_t index = SIZE_MAX);
  bool isAdding() const;
  // Sets a value of the current row (or of the new row); the change waits for update().
  void setValue(std::size_t column, Value value);
  bool hasPendingChange() const { return pending_ != nullptr; }
  // Marks a column whose values are secret: a conflict message names it but never shows its
  // value.
  void setConcealed(std::size_t column, bool concealed);
  // Writes the pending change: one UPDATE of the changed columns, or one INSERT of the set
  // columns, then reads the row back (a server that can answers the INSERT with the stored row
  // itself: no read-back then). Each statement takes one round trip. When the write fails nothing
  // changes on the client and the change stays pending. When only the read-back fails, the write
  // stands: the row holds the values sent (and the new auto-increment key), and Error(NotReadBack)
  // is thrown after. `prior` tells what an earlier failed attempt to write the same change left
  // unknown.
  void update(PriorAttempt prior = PriorAttempt::None);
  void cancelUpdate();
  // Deletes the current row on the server and here; the next row becomes current. Refused as a
  // conflict when another client changed any of its values since they were read; a row another
  // client already deleted is simply taken away here too.
  void deleteCurrent();
  // Whether a write found row `index` deleted by another client.
  bool isDeletedElsewhere(std::size_t index) const;
  // Takes row `index` out of the rows held here, without touching the server.
  void forgetRow(std::size_t index);
  // Reads every row again; the current row stays current if its key still exists. The columns
  // are the table's columns as they are now, matched by name, not position; `accept` sees
  // them first and may refuse them by throwing, which keeps the rows and columns held.
  void requery(const std::function<void(const std::vector<Column>&)>& accept = {});
  // The same, but only runs the query and lets the old rows go once `accept` took the columns:
  // the new rows arrive as after startTable(), and the row that was current becomes current
  // again once the read is complete.
  void startRequery(const std::function<void(const std::vector<Column>&)>& accept = {});

 private:
  struct Pending;
  Recordset(Connection& connection, std::string table);

  struct Reader;
  ResultRows query(const SqlStatement& statement);
  // The estimate and the read-only columns' names, asked in one round trip before the read
  // starts; refuses a table whose engine a cluster does not replicate.
  std::vector<std::string> tableFacts();
  std::unique_ptr<Reader> startReading(const std::string& sql, std::vector<Column>& columns);
  // Asked before a read starts, since the session can do nothing else while it runs.
  std::vector<std::string> readOnlyColumnNames();
  static void markReadOnly(std::vector<Column>& columns, const std::vector<std::string>& names);
  void readingDone();
  void relocateIfFound(std::size_t index);
  std::optional<std::size_t> rowOfBookmark(Bookmark bookmark) const;
  // Reads on until row `index` is present or every row is read.
  void readUpTo(std::size_t index);
  void insertPending(std::optional<Error>& notReadBack, PriorAttempt prior);
  void updatePending(std::optional<Error>& notReadBack, PriorAttempt prior);
  const char* settleUnmatchedUpdate(std::size_t index, PriorAttempt prior);
  void settleUnmatchedDelete(std::size_t index);
  [[noreturn]] void throwChanged(std::size_t index, const char* now, const std::vector<bool>& which,
                                 const char* advice);
  bool findLandedInsert();
  void placeNewRow(const char* row);
  bool holdsPending(const char* row) const;
  RowValues rowValues(std::size_t index, bool afterChange) const;
  // Runs a write; a connection found lost is opened again and the write tried once more.
  void writeWithReconnect(const char* outcome, PriorAttempt prior,
                          const std::function<void(PriorAttempt)>& attempt);
  // Runs a read; a connection found lost is opened again and the read tried once more.
  void readWithReconnect(const std::function<void()>& read);
  void ensureOpen(const char* outcome, bool outcomeUnknown);
  // `outcome` says what the write does, for the user (kStoring or kDeleting).
  // `readResult`, when given, takes the statement once it has run, to read its result.
  std::uint64_t write(const SqlStatement& statement, const char* outcome,
                      std::uint64_t* insertId = nullptr,
                      const std::function<void(Statement&)>& readResult = {});
  // Reads the row found by the `by` columns of `row` into the store; nullptr when there is none.
  const char* readBack(const std::vector<std::size_t>& by, const RowValues& row);
  // The first row of a result that holds every column, copied into the store; else nullptr.
  const char* storeReturnedRow(const ResultRows& fetched);
  const char* readBackWritten(const std::vector<std::size_t>& by, const RowValues& row,
                              std::optional<Error>& notReadBack);
  const char* rowFromPending(std::size_t index) const;
  std::vector<std::size_t> keyColumns() const;
  std::optional<std::size_t> findRow(const std::vector<std::size_t>& columns,
                                     const RowValues& values) const;
  void checkCurrent() const;
  void checkNoPendingChange() const;
  // The statement that reads the whole table, without the session's statement time limit.
  std::string readAll();

  Connection* connection_;
  std::string table_;
  std::vector<Column> columns_;
  std::unique_ptr<RowStore> store_;
  ChunkedList<const char*> rows_;
  ChunkedList<Bookmark> bookmarks_;
  // Bookmark -> the row's index when last known; built on first use.
  mutable std::vector<std::uint32_t> bookmarkIndex_;
  mutable bool bookmarkIndexValid_ = false;
  // Rows inserted or deleted since then: how far a row may have moved from its known index.
  mutable std::size_t bookmarkDrift_ = 0;
  Bookmark nextBookmark_ = 0;
  std::int64_t position_ = -1;
  std::unique_ptr<Pending> pending_;
  std::unique_ptr<Reader> reader_;
  std::size_t estimatedRows_ = 0;
  // After startRequery: the identity of the row to make current once the read is complete.
  std::vector<std::size_t> relocateColumns_;
  std::optional<KeptRow> relocateValues_;
  std::int64_t relocateFallback_ = -1;
  bool relocating_ = false;
  bool foundAgain_ = false;
  std::vector<Bookmark> deletedElsewhere_;
  std::vector<bool> concealed_;
};

}  // namespace userdesk::mysql
