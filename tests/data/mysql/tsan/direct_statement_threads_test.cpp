// SPDX-License-Identifier: MIT
// Built and run under ThreadSanitizer: a statement prepared and run in one round trip runs on a
// thread of its own while the caller waits through the hook, and the two must share nothing
// unguarded, whether the wait ends by the server's answer or by a cancel.
#include <gtest/gtest.h>

#include <string>

#include "data/mysql/connection.h"
#include "data/mysql/error.h"
#include "data/mysql/recordset.h"
#include "support/sql_client.h"
#include "support/test_server.h"
#include "support/users_schema.h"

namespace userdesk::mysql {
namespace {

class DirectStatementThreadsTest : public ::testing::Test {
 protected:
  DirectStatementThreadsTest() : db("userdesk_direct_threads") {
    db.sql().exec(test::usersTableDdl());
    db.sql().exec("INSERT INTO users VALUES (1, 'A1', 'Ann', 'pw1', 1, 1)");
    connection.setConnectionString(db.connectionString());
    connection.setWaitHook([this](const std::string& what) { return hook(what); });
    connection.open();
  }

  // Between the steps of a wait, as the program's event loop would run: touches the
  // recordset's values and the second client while the statement runs aside.
  bool hook(const std::string& what) {
    if (what.empty()) return true;
    ++steps;
    if (rows) (void)rows->value(2);
    if (steps == releaseAt) holder.exec("ROLLBACK");
    return steps != cancelAt;
  }

  test::ScratchDatabase db;
  Connection connection;
  test::SqlClient holder{"userdesk_direct_threads"};
  Recordset* rows = nullptr;
  int steps = 0;
  int releaseAt = -1;
  int cancelAt = -1;
};

TEST_F(DirectStatementThreadsTest, AWriteWaitedForAsideIsStoredOrCancelledWithoutARace) {
  Recordset recordset = Recordset::openTable(connection, "users");
  rows = &recordset;

  // Answered: the row is held by another client until the wait has run some steps.
  holder.exec("BEGIN");
  holder.rows("SELECT * FROM users WHERE id = 1 FOR UPDATE");
  releaseAt = 5;
  recordset.setValue(2, "first");
  recordset.update();
  EXPECT_GE(steps, 5);
  EXPECT_EQ(db.sql().scalar("SELECT name FROM users WHERE id = 1"), "first");
  EXPECT_EQ(recordset.value(2), "first");

  // Cancelled: the session closes, and the next try finds out and stores the change once.
  steps = 0;
  releaseAt = -1;
  cancelAt = 3;
  holder.exec("BEGIN");
  holder.rows("SELECT * FROM users WHERE id = 1 FOR UPDATE");
  recordset.setValue(2, "second");
  try {
    recordset.update();
    ADD_FAILURE() << "stored";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::OutcomeUnknown);
  }
  EXPECT_FALSE(connection.isOpen());
  holder.exec("ROLLBACK");
  cancelAt = -1;
  recordset.update(PriorAttempt::OutcomeUnknown);
  EXPECT_EQ(db.sql().scalar("SELECT name FROM users WHERE id = 1"), "second");

  // The reads of an open and a refresh run aside too.
  recordset.requery();
  EXPECT_EQ(recordset.recordCount(), 1u);
  rows = nullptr;
}

// Over TLS the library's encryption state passes between the two threads with the handle.
TEST_F(DirectStatementThreadsTest, WritesOverTlsRunAsideToo) {
  Connection secure;
  secure.setConnectionString(
      "Provider=MySqlProv.3.0;Data Source=" + db.name() +
      ";User ID=root;Password=\"\";Location=127.0.0.1:" + std::to_string(test::TestServer::port()) +
      ";Extended Properties=\"TLS=Required\"");
  secure.setWaitHook([](const std::string&) { return true; });
  secure.open();
  Recordset recordset = Recordset::openTable(secure, "users");
  recordset.setValue(2, "secret");
  recordset.update();
  recordset.addNew();
  recordset.setValue(1, "A2");
  recordset.update();
  const auto added = recordset.value(0);
  ASSERT_TRUE(added.has_value());
  recordset.deleteCurrent();
  EXPECT_EQ(db.sql().scalar("SELECT GROUP_CONCAT(name) FROM users"), "secret");
}

}  // namespace
}  // namespace userdesk::mysql
