// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QtTest>

#include <memory>
#include <string>

#include "data/ado_table.h"
#include "data/field.h"
#include "main_window_fixture.h"
#include "support/sql_client.h"
#include "support/users_schema.h"
#include "ui/grid/db_grid.h"
#include "ui/window/unit1.h"

namespace userdesk::test {

// The main window on a users table of 40 rows ("A01".."A40", names "N01".."N40", ids 1..40),
// seeded anew for every test, with the window shown and the grid focused.
class GridFixture {
 public:
  static constexpr int kRows = 40;

  explicit GridFixture(ScratchDatabase& database) : database_(database) {}

  static void createTable(ScratchDatabase& database) { database.sql().exec(usersTableDdl()); }

  // Seeds the table and opens the window; false (with the reason logged) when it failed.
  bool open(int rows = kRows) {
    SqlClient& sql = database_.sql();
    sql.exec("DELETE FROM users");
    sql.exec("ALTER TABLE users AUTO_INCREMENT = 1");
    std::string values;
    for (int i = 1; i <= rows; ++i) {
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      if (!values.empty()) values += ", ";
      values += "(" + std::to_string(i) + ", 'A" + n + "', 'N" + n + "', 'pw', 1, 0)";
    }
    if (!values.empty()) sql.exec("INSERT INTO users VALUES " + values);
    window_ =
        std::make_unique<MainWindowFixture>(QString::fromStdString(database_.connectionString()));
    if (!window_->errors.isEmpty()) {
      qWarning("%s", qPrintable(window_->errors.join(u'\n')));
      return false;
    }
    window().show();
    if (!QTest::qWaitForWindowActive(&window())) return false;
    grid().setFocus();
    return QApplication::focusWidget() == &grid();
  }

  ui::TForm1& window() { return *window_->window; }
  ui::TDBGrid& grid() { return *window().DBGrid1; }
  data::TADOTable& table() { return *window().ADOTable1; }
  QStringList& errors() { return window_->errors; }
  SqlClient& sql() { return database_.sql(); }

  // Rows of users matching a condition, as the second connection sees them.
  int countWhere(const std::string& condition) {
    return std::stoi(sql().scalar("SELECT COUNT(*) FROM users WHERE " + condition).value());
  }

  // A press in the middle of a data cell (column -1: the indicator) or of a title.
  void clickCell(int line, int column, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(grid().viewport(), button, {}, grid().cellRect(line, column).center());
  }

 private:
  ScratchDatabase& database_;
  std::unique_ptr<MainWindowFixture> window_;
};

}  // namespace userdesk::test
