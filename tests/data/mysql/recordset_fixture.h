// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/mysql/connection.h"
#include "data/mysql/recordset.h"
#include "support/sql_client.h"
#include "support/users_schema.h"

namespace userdesk::mysql {

using test::SqlRow;

// A scratch database with a `users` table like the program's, and one open connection to it.
class RecordsetTest : public ::testing::Test {
 protected:
  explicit RecordsetTest(const std::string& database) : db(database) {
    db.sql().exec(test::usersTableDdl());
    connection.setConnectionString(db.connectionString());
    connection.open();
  }

  Recordset open(const std::string& table = "users") {
    return Recordset::openTable(connection, table);
  }

  // The current row as the recordset shows it.
  static SqlRow current(const Recordset& rows) {
    SqlRow row;
    for (std::size_t i = 0; i < rows.columns().size(); ++i) {
      const auto value = rows.value(i);
      row.push_back(value ? std::optional<std::string>(std::string(*value)) : std::nullopt);
    }
    return row;
  }

  // What the server holds, read through a second connection.
  std::vector<SqlRow> stored(const std::string& table = "users") {
    return db.sql().rows("SELECT * FROM `" + table + "` ORDER BY 1");
  }

  test::ScratchDatabase db;
  Connection connection;
};

inline SqlRow row(std::initializer_list<std::optional<std::string>> values) {
  return SqlRow(values);
}

}  // namespace userdesk::mysql
