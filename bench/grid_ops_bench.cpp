// SPDX-License-Identifier: MIT
// The record grid over a small and a large users table: keys, clicks, scrolling and drawing
// should cost the same on both, since the grid holds and draws only the rows it shows.
//
//   bench_grid_ops        (the large table is userdesk_bench.users: run bench_open_table first)
// The server is the one USERDESK_BENCH_CONNECTION_STRING names (scripts/bench sets it). A table
// of 10 rows is made in the database userdesk_bench_small.

#include <mysql.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/ado_connection.h"
#include "data/ado_table.h"
#include "data/data_source.h"
#include "data/field.h"
#include "data/mysql/connection_string.h"
#include "support/users_schema.h"
#include "ui/grid/db_grid.h"

namespace {

using namespace userdesk;
using namespace userdesk::data;
using namespace userdesk::ui;

std::string connectionString() {
  const char* text = std::getenv("USERDESK_BENCH_CONNECTION_STRING");
  if (!text) {
    std::fprintf(stderr, "USERDESK_BENCH_CONNECTION_STRING is not set; run scripts/bench\n");
    std::exit(2);
  }
  return text;
}

// The small table, made anew.
void seedSmallTable() {
  const std::string socket =
      mysql::ConnectionString::parse(connectionString()).value("Location").value_or("");
  MYSQL* handle = mysql_init(nullptr);
  // No default database is named, because it may not exist until the first statement below creates
  // it. USE then selects it, which is what makes the unqualified users in the later statements
  // mean the small table.
  if (!mysql_real_connect(handle, nullptr, "root", "", nullptr, 0, socket.c_str(), 0)) {
    std::fprintf(stderr, "connect: %s\n", mysql_error(handle));
    std::exit(2);
  }
  for (const char* sql :
       {"CREATE DATABASE IF NOT EXISTS userdesk_bench_small", "USE userdesk_bench_small",
        "DROP TABLE IF EXISTS users", userdesk::test::usersTableDdl().c_str(),
        "INSERT INTO users (number, name) VALUES ('1','a'),('2','b'),('3','c'),('4','d'),"
        "('5','e'),('6','f'),('7','g'),('8','h'),('9','i'),('10','j')"}) {
    // None of these statements returns rows, so there is no result to fetch before the next one is
    // sent on the same connection.
    if (mysql_query(handle, sql)) {
      std::fprintf(stderr, "%s: %s\n", sql, mysql_error(handle));
      std::exit(2);
    }
  }
  mysql_close(handle);
}

// Gives the mean over all calls, not the best one, so a slow first call is spread over the rest.
// `times` must be above zero, since it is the divisor.
double microsecondsEach(int times, const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) work();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::micro>(elapsed).count() / times;
}

// Sends the press alone, with no release. sendEvent returns only after the event is handled, so
// the handler's work falls inside the measured time, and the event can live on the stack.
void key(QWidget* target, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, code, modifiers);
  QApplication::sendEvent(target, &press);
}

// `at` is in the target's own coordinates. The release reports no button still held, as Qt expects
// once the only pressed button goes up.
void click(QWidget* target, const QPoint& at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// The delta is an angle in eighths of a degree: 120 is one notch of a common mouse wheel, and a
// negative value turns it towards the user, which scrolls down. The pixel delta is left empty.
void wheel(QWidget* target, int delta) {
  const QPointF at(30, 60);
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

// One table with a grid attached, as the main window has them.
void run(const char* label, const std::string& database) {
  // The locals are declared in the order they depend on each other. They are destroyed in reverse,
  // so the grid goes before its source, the fields before the table and the table before the
  // connection.
  TADOConnection connection;
  connection.setObjectName(QStringLiteral("ADOConnection1"));
  connection.setConnectionString(QString::fromStdString(connectionString()) +
                                 ";Data Source=" + QString::fromStdString(database));
  connection.setLoginPrompt(false);
  TADOTable table;
  table.setObjectName(QStringLiteral("ADOTable1"));
  table.setConnection(&connection);
  table.setTableName(QStringLiteral("users"));
  std::vector<std::unique_ptr<TField>> fields;
  for (const char* name : {"id", "number", "name", "password", "languages", "control"}) {
    // The first letter is enough for these six names: number, name and password get string fields,
    // while id, languages and control get integer fields. A new column name has to fit this test
    // or change it.
    const bool isText = name[0] == 'n' || name[0] == 'p';
    // One arm is converted to the base pointer explicitly, because pointers to the two derived
    // types have no common type for the conditional.
    fields.push_back(isText ? std::unique_ptr<TField>(std::make_unique<TStringField>())
                            : std::make_unique<TIntegerField>());
    fields.back()->setFieldName(QString::fromUtf8(name));
    fields.back()->setSize(31);
    fields.back()->setDataSet(&table);
  }
  TDataSource source;
  source.setDataSet(&table);
  TDBGrid grid;
  grid.setColumnsDefinition({QVariantMap{{QStringLiteral("FieldName"), QStringLiteral("number")},
                                         {QStringLiteral("Width"), 80}},
                             QVariantMap{{QStringLiteral("FieldName"), QStringLiteral("name")},
                                         {QStringLiteral("Width"), 80}}});
  grid.setDataSource(&source);
  grid.resize(209, 345);
  grid.show();
  // The table is opened outside the timed calls, so the figures below cover work on an open table
  // only.
  table.open();
  grid.setFocus();
  // The number of row buffers is printed here and again after the last operation, which shows
  // whether moving about made it grow.
  std::printf("%s: %d rows, %d shown, %zu row buffers held\n", label, table.recordCount(),
              grid.visibleRowCount(), table.bufferedRowCount());

  // A timed call is a pair of opposite moves, so each figure is the cost of both, and 2000 calls
  // send 4000 keys. Pairing them keeps the position from drifting: 2000 Down keys alone would soon
  // run out of rows in a table of 10.
  const int times = 2000;
  auto report = [](const char* what, double each) {
    std::printf("  %-28s %9.2f us\n", what, each);
  };
  report("Down and Up", microsecondsEach(times, [&] {
           key(&grid, Qt::Key_Down);
           key(&grid, Qt::Key_Up);
         }));
  report("Page Down and Page Up", microsecondsEach(times, [&] {
           key(&grid, Qt::Key_PageDown);
           key(&grid, Qt::Key_PageUp);
         }));
  report("Ctrl+End and Ctrl+Home", microsecondsEach(times, [&] {
           key(&grid, Qt::Key_End, Qt::ControlModifier);
           key(&grid, Qt::Key_Home, Qt::ControlModifier);
         }));
  // The cell positions are worked out again on each call, so cellRect is part of the figure.
  // Alternating between two cells makes every click land on a different row from the last.
  report("click two rows", microsecondsEach(times, [&] {
           click(grid.viewport(), grid.cellRect(3, 1).center());
           click(grid.viewport(), grid.cellRect(0, 0).center());
         }));
  report("wheel down and up", microsecondsEach(times, [&] {
           wheel(grid.viewport(), -120);
           wheel(grid.viewport(), 120);
         }));
  report("scroll bar page down and up", microsecondsEach(times, [&] {
           grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
           grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
         }));
  // Each grab renders the whole widget into a new pixmap, which is dropped. It runs 200 times
  // instead of 2000, but the figure is still per drawing.
  report("draw the grid", microsecondsEach(200, [&] { (void)grid.grab(); }));
  std::printf("  row buffers held afterwards: %zu\n", table.bufferedRowCount());
}

}  // namespace

int main(int argc, char** argv) {
  // This has to come before QApplication is constructed, since Qt picks its platform plugin there.
  // A platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  seedSmallTable();
  run("small table", "userdesk_bench_small");
  run("large table", "userdesk_bench");
  return 0;
}
