// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>

namespace userdesk::data {
class TADOTable;
}  // namespace userdesk::data

namespace userdesk::ui {

// A line over the bottom of a widget that tells how far a long read of a table's rows has
// come: rows read and, when the server gave an estimate, the share of it. It shows only once
// the read has run for half a second; a quick read never shows it. While an operation waits for
// the rest of the rows, it tells that Esc cancels that operation (the read goes on). A read
// that stopped before its end says so for as long as the table shows only part of its rows.
class ReadProgress : public QLabel {
 public:
  ReadProgress(data::TADOTable* table, QWidget* over);

  // How long a read runs before its progress shows (half a second unless changed).
  static void setShowDelay(int milliseconds);

  // The text for a read that has `rows` rows and expects about `estimate` (0: unknown).
  static QString progressText(qint64 rows, qint64 estimate, bool waiting);
  // The text while a read stopped before its end (the connection lost, or a wait for the
  // server given up) leaves the table with `rows` rows shown.
  static QString stoppedText(qint64 rows);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  void place();

  QPointer<data::TADOTable> table_;
  QElapsedTimer clock_;
  bool counting_ = false;
};

// The read-wait hook of the program: paints and runs timers while an operation waits for the
// rest of a table's rows, holds back the user's input meanwhile, and cancels the waiting
// operation on Esc.
bool waitForRowsWithEvents(data::TADOTable& table);

}  // namespace userdesk::ui
