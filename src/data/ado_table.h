// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "data/component.h"
#include "data/data_event.h"
#include "data/field.h"
#include "data/mysql/error.h"

namespace userdesk::mysql {
class Recordset;
struct Column;
}  // namespace userdesk::mysql

namespace userdesk::data {

class TADOConnection;
class TDataSource;

// A table dataset: every row of one table held on the client, the current row, the dataset
// state and the pending values of a row being edited or inserted. Controls reach it through a
// TDataSource and are told of every change through their data links.
//
// Rows shown: the table's rows in cursor order plus, in insert state, the new row at its place;
// row indexes in rowCount()/currentRow()/rowValue() count these rows from 0.
class TADOTable : public TComponent {
  Q_OBJECT
  Q_PROPERTY(bool Active READ isActive WRITE setActive)
  Q_PROPERTY(TADOConnection* Connection READ connection WRITE setConnection)
  Q_PROPERTY(QString TableName READ tableName WRITE setTableName)
  Q_PROPERTY(QString CursorType READ cursorType WRITE setCursorType)

 public:
  explicit TADOTable(QObject* owner = nullptr);
  ~TADOTable() override;

  // --- settings ------------------------------------------------------------------------
  TADOConnection* connection() const { return connection_; }
  void setConnection(TADOConnection* connection);
  QString tableName() const { return tableName_; }
  void setTableName(const QString& name) { tableName_ = name; }
  QString cursorType() const { return cursorType_; }
  void setCursorType(const QString& type) { cursorType_ = type; }
  // While loading only records the declared value; afterwards opens or closes.
  bool isActive() const { return state_ != DataSetState::Inactive; }
  void setActive(bool on);
  void loaded() override;

  // --- fields --------------------------------------------------------------------------
  const std::vector<TField*>& fields() const { return fields_; }
  // Matched without regard to letter case; nullptr when there is none.
  TField* findField(const QString& name) const;

  // --- state ---------------------------------------------------------------------------
  DataSetState state() const { return state_; }
  bool bof() const { return bof_; }
  bool eof() const { return eof_; }
  // A field of the pending row was changed since the table entered edit or insert state.
  bool isModified() const { return pending_ && !pending_->modifiedFields.empty(); }
  bool isEmpty() const;
  bool canModify() const;
  // Rows in the cursor (a pending new row not counted).
  int recordCount() const;
  // 1-based position of the current row; -1 while empty, inactive or inserting.
  int recNo() const;
  // Go to record number n: browse check, then position; throws EOleException when out of range.
  void setRecNo(int number);
  // The fields changed since entering edit or insert state, in the order first changed.
  const std::vector<TField*>& modifiedFields() const;

  // --- operations ----------------------------------------------------------------------
  void open();
  // Closes without writing anything; pending values are dropped.
  void close();
  void first();
  void last();
  void next();
  void prior();
  // Moves by n rows (negative: back); returns how far it moved.
  int moveBy(int distance);
  void edit();
  void insert();
  void append();
  void post();
  void cancel();
  void deleteRecord();
  void refresh();
  void checkBrowseMode();
  // Asks the controls to hand over pending input; only in edit or insert state.
  void updateRecord();

  // --- reading the rows ----------------------------------------------------------------
  // True while the rows of an open or a refresh are still arriving. The rows read so far are
  // shown and can be browsed and edited; what needs every row (last, going beyond the rows
  // read, insert, post, delete, refresh) first waits for the rest.
  bool isReading() const;
  // True while an operation waits for the rest of the rows.
  bool isWaitingForRows() const { return waiting_; }
  // True when the read stopped before its end, because the connection was lost or the user
  // gave up waiting for a server that did not answer: the rows read so far stay shown, with the
  // current row and any pending edit, and what needs every row reads the table again first.
  bool isReadInterrupted() const { return readInterrupted_; }
  // The server's estimate of the rows when the read started; 0 when it gave none.
  qint64 estimatedRowCount() const;
  // Reads the rest of the rows now, calling the read-wait hook between slices. When the hook
  // cancels, the wait fails silently (EAbort) and only the operation that waited gives up: the
  // read goes on in the background and the table keeps its state. A failed read closes the
  // table and fails the wait.
  void waitForRows();
  // Stops a running read: the table closes, since the rows read so far are not the table.
  void cancelReading();
  // An open that waits for the rows a read given up earlier left on the connection, cancelled.
  static const char* const kReadCancelled;
  static const char* const kWaitCancelled;
  // How long one slice of a read may run: short enough that the event loop never stalls
  // long, long enough that the first slice brings the first page. 0 reads the least a slice
  // can (a few hundred rows).
  static constexpr std::chrono::milliseconds kDefaultReadSlice{25};
  static void setReadSlice(std::chrono::nanoseconds slice);
  static std::chrono::nanoseconds readSliceDuration();

  // --- rows shown, for data links ------------------------------------------------------
  int rowCount() const;
  // -1 when there is no current row.
  int currentRow() const { return current_; }
  FieldValue rowValue(int row, const TField* field) const;
  // Rows whose buffers the table holds now (the rows the controls show, and the current one).
  std::size_t bufferedRowCount() const { return cache_.size(); }

  // --- checks --------------------------------------------------------------------------
  // The column of `columns` each field binds to, matched by name and checked as the open checks
  // them; a column of a type no field kind can classify counts as missing. Throws the open's
  // errors ("Field '%s' not found", type and size mismatches).
  std::vector<int> matchColumns(const std::vector<mysql::Column>& columns) const;

 Q_SIGNALS:
  // Rows of a running read arrived, or the read ended (isReading() tells which).
  void readProgress();

 private:
  // --- for its fields, data sources and their links only --------------------------------
  // They bind to the table and read and write the current row through these members, which
  // are no part of what controls may call.
  friend class TField;
  friend class TDataSource;
  friend class DataLink;

  FieldValue fieldValue(const TField* field) const;
  // The current row's value as the data-access layer holds it (UTF-8); none for a null value,
  // a row not yet stored or while closed.
  std::optional<std::string_view> storedValue(const TField* field) const;
  void setFieldValue(TField* field, FieldValue value);
  // Throws "Dataset not in edit or insert mode" outside edit and insert state.
  void checkEditing() const;
  void addField(TField* field);
  void removeField(TField* field);
  void addDataSource(TDataSource* source);
  void removeDataSource(TDataSource* source);
  // Buffers outside the window of rows of every data link are let go: after the table has told
  // its data sources of a move, and when a link's window changes size.
  void releaseUnusedBuffers() const;

  struct Slot {
    bool read = false;
    FieldValue value;
  };
  using RowBuffer = std::vector<Slot>;

  // The row being edited or inserted: what edit and insert state hold besides the cursor.
  struct PendingRow {
    DataSetState op;  // Edit or Insert
    RowBuffer values;
    // The fields changed since the row entered edit or insert state, in the order first changed.
    std::vector<TField*> modifiedFields;
    // Insert: the row shown where the new row stands.
    int insertAt = -1;
    // What a failed post left unknown: whether its write reached the server.
    mysql::PriorAttempt priorAttempt = mysql::PriorAttempt::None;
  };

  void checkActive() const;
  void checkCanModify() const;
  [[noreturn]] void fail(const char* message) const;
  void notify(DataEvent event, const DataEventInfo& info = {});
  // The cursor row behind a row shown; -1 for the pending new row.
  int recordIndex(int row) const;
  // The cached values of a cursor row, made on first use.
  RowBuffer& buffer(int record) const;
  // The one place the dataset state changes: edit and insert state start a fresh pending row
  // (insert: shown at insertAt), the other states drop it. Tells nobody; each operation notifies
  // in its own order.
  void changeState(DataSetState state, int insertAt = -1);
  void resetFlagsAfterChange();
  enum class InsertPlace { BeforeCurrent, AtEnd };
  void startInsert(InsertPlace place);
  void rereadRows();
  // Writes the pending row; throws when it was not stored. Returns the error to raise once the
  // post is complete when the row was stored but could not be read back.
  std::exception_ptr writePending();
  void bindFields(const std::vector<int>& columns);
  // Tells the row set which columns hold secret fields, so its messages never show them.
  void concealSecretColumns();
  void moveTo(int row, bool bofAtStart, bool eofAtEnd);
  void closeCursor();
  // One slice of the running read from the event loop.
  void readInBackground();
  // Reads one slice; returns true when the read is complete. A connection lost under it marks
  // the read interrupted and returns false; a wait for the server the user gave up does the
  // same and throws EAbort; either way the rows read so far, the state and any pending edit
  // stay. Any other failure closes the table and throws.
  bool readSlice(std::chrono::steady_clock::duration budget);
  // Reads an interrupted table again over a new session (the login step runs), then reads on
  // until the row that was current is found again, which becomes current again. Throws when
  // the session cannot be opened: the table keeps what it had, still interrupted.
  void restartRead();
  // Starts an interrupted read again from the event loop, reporting what fails.
  void restartReadInBackground();
  void afterSlice(int rowsBefore);
  // Waits, calling the read-wait hook between slices, until the rows of a read given up
  // earlier are off the connection; fails as a cancelled read when the hook cancels.
  void waitForUnreadRows();

  TADOConnection* connection_ = nullptr;
  QString tableName_;
  QString cursorType_ = QStringLiteral("ctKeyset");

  std::vector<TField*> fields_;
  std::vector<TDataSource*> sources_;
  std::unique_ptr<mysql::Recordset> recordset_;

  DataSetState state_ = DataSetState::Inactive;
  int current_ = -1;
  bool bof_ = false;
  bool eof_ = false;
  std::optional<PendingRow> pending_;
  mutable std::unordered_map<int, RowBuffer> cache_;  // cursor row -> converted values
  QTimer readTimer_;
  bool waiting_ = false;
  bool inSlice_ = false;
  bool readInterrupted_ = false;
};

}  // namespace userdesk::data
