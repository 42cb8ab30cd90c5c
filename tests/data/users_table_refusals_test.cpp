// SPDX-License-Identifier: MIT
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data/mysql/connection.h"
#include "users_table_fixture.h"

namespace userdesk::data {

namespace {

// A write the server refuses: the row keeps the user's values in edit or insert state, nothing of
// it reaches the table, and the table goes on working.
struct Refusal {
  const char* name;
  std::vector<std::string> setup;  // run as root before the program logs in
  bool limitedUser;                // log in as a user who may only read the table
  std::function<void(TField* name, TADOTable& table)> change;  // then post, or delete in browse
  const char* message;
  DataSetState state;
};

class UsersTableRefusalTest : public UsersTableTest, public ::testing::WithParamInterface<Refusal> {
 protected:
  UsersTableRefusalTest() : UsersTableTest("userdesk_refusals") {
    seedUsers();
    db.sql().exec("CREATE TABLE audit (note VARCHAR(40)) ENGINE=InnoDB");
    for (const std::string& sql : GetParam().setup) db.sql().exec(sql);
    if (GetParam().limitedUser) {
      test::SqlClient admin("");
      admin.exec("DROP USER IF EXISTS 'userdesk_reader'@'localhost'");
      admin.exec("CREATE USER 'userdesk_reader'@'localhost' IDENTIFIED BY 'reader-pw'");
      admin.exec("GRANT SELECT ON userdesk_refusals.* TO 'userdesk_reader'@'localhost'");
      answers.push_back({true, QStringLiteral("userdesk_reader"), QStringLiteral("reader-pw")});
    }
    load();
  }

  ~UsersTableRefusalTest() override {
    if (GetParam().limitedUser) test::SqlClient("").exec("DROP USER 'userdesk_reader'@'localhost'");
  }
};

const std::function<void(TField*, TADOTable&)> kRename = [](TField* name, TADOTable& table) {
  table.edit();
  name->setAsText("forbidden");
};

const std::function<void(TField*, TADOTable&)> kAdd = [](TField* name, TADOTable& table) {
  table.append();
  name->setAsText("forbidden");
};

const char* const kTrigger =
    "CREATE TRIGGER users_check BEFORE %s ON users FOR EACH ROW BEGIN INSERT INTO audit VALUES "
    "('half written'); IF %s THEN SIGNAL SQLSTATE '%s' SET MYSQL_ERRNO = %s, MESSAGE_TEXT = "
    "'%s'; END IF; END";

std::string trigger(const char* event, const char* condition, const char* state, const char* number,
                    const char* text) {
  char sql[1024];
  std::snprintf(sql, sizeof sql, kTrigger, event, condition, state, number, text);
  return sql;
}

const Refusal kRefusals[] = {
    {"duplicate key on change",
     {"ALTER TABLE users ADD UNIQUE (name)", "UPDATE users SET name = 'forbidden' WHERE id = 2"},
     false,
     kRename,
     "Duplicate entry 'forbidden' for key 'name'",
     DataSetState::Edit},
    {"duplicate key on insert",
     {"ALTER TABLE users ADD UNIQUE (name)", "UPDATE users SET name = 'forbidden' WHERE id = 2"},
     false,
     kAdd,
     "Duplicate entry 'forbidden' for key 'name'",
     DataSetState::Insert},
    {"trigger signal on change",
     {trigger("UPDATE", "NEW.name = 'forbidden'", "45000", "1644", "This name is not allowed")},
     false,
     kRename,
     "This name is not allowed",
     DataSetState::Edit},
    {"trigger signal on insert",
     {trigger("INSERT", "NEW.name = 'forbidden'", "45000", "1644", "This name is not allowed")},
     false,
     kAdd,
     "This name is not allowed",
     DataSetState::Insert},
    {"value too long for the column",
     {"ALTER TABLE users MODIFY name VARCHAR(5)"},
     false,
     kRename,
     "Data too long for column 'name' at row 1",
     DataSetState::Edit},
    {"no UPDATE privilege",
     {},
     true,
     kRename,
     "UPDATE command denied to user 'userdesk_reader'@'localhost' for table "
     "`userdesk_refusals`.`users`",
     DataSetState::Edit},
    {"no INSERT privilege",
     {},
     true,
     kAdd,
     "INSERT command denied to user 'userdesk_reader'@'localhost' for table "
     "`userdesk_refusals`.`users`",
     DataSetState::Insert},
    {"no DELETE privilege",
     {},
     true,
     [](TField*, TADOTable&) {},  // the row is deleted in browse state
     "DELETE command denied to user 'userdesk_reader'@'localhost' for table "
     "`userdesk_refusals`.`users`",
     DataSetState::Browse},
    {"deadlock",
     {trigger("UPDATE", "NEW.name = 'forbidden'", "40001", "1213",
              "Deadlock found when trying to get lock; try restarting transaction")},
     false,
     kRename,
     "Another user changed the same rows at the same moment (deadlock); try again",
     DataSetState::Edit},
};

TEST_P(UsersTableRefusalTest, KeepsTheEditWritesNothingAndGoesOn) {
  const Refusal& refusal = GetParam();
  const auto before = stored();
  refusal.change(name, table);
  const bool deleting = table.state() == DataSetState::Browse;
  EXPECT_EQ(errorOf([&] { deleting ? table.deleteRecord() : table.post(); }), refusal.message);
  EXPECT_EQ(table.state(), refusal.state);
  if (!deleting) {
    EXPECT_EQ(name->asText(), "forbidden");
  }
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(db.sql().scalar("SELECT COUNT(*) FROM audit"), "0");  // nothing half written
  // The program goes on: the row can be cancelled, the table read again and moved through.
  table.cancel();
  table.refresh();
  table.last();
  EXPECT_EQ(table.recordCount(), 3);
  if (!refusal.limitedUser) {
    table.edit();
    name->setAsText("ok");
    table.post();
    EXPECT_EQ(stored()[2][2], "ok");
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, UsersTableRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A row another client holds locked beyond the lock wait: refused, kept, nothing written.
class UsersTableLockTest : public UsersTableTest {
 protected:
  UsersTableLockTest() : UsersTableTest("userdesk_refusals_lock") {
    seedUsers();
    load();
  }
};

// A post that meets a row another session holds waits for it, says so, and stores the row once
// the lock goes, all within the command timeout.
TEST_F(UsersTableLockTest, LockedRowIsWaitedForAndStoredOnceItIsFree) {
  test::SqlClient holder("userdesk_refusals_lock");
  holder.exec("BEGIN");
  holder.exec("UPDATE users SET name = 'held' WHERE id = 1");
  std::vector<QString> texts;
  setServerWait([&](const QString& what) {
    if (!what.isEmpty() && (texts.empty() || texts.back() != what)) texts.push_back(what);
    if (what == QStringLiteral("Waiting for a row locked by another session\u2026") &&
        texts.size() == 2)
      holder.exec("ROLLBACK");
    return true;
  });
  table.edit();
  name->setAsText("mine");
  table.post();
  setServerWait({});
  EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("Storing the row\u2026"),
                                         QStringLiteral("Waiting for a row locked by another "
                                                        "session\u2026")}));
  EXPECT_EQ(table.state(), DataSetState::Browse);
  EXPECT_EQ(stored()[0][2], "mine");
  EXPECT_EQ(prompts.size(), 1u);
}

// Cancelled while it waits for the locked row: the server undid the try, so nothing is left
// open; the session stays, the edit stays pending, and the next post stores it once.
TEST_F(UsersTableLockTest, CancelWhileTheRowIsLockedWritesNothingAndKeepsTheSession) {
  test::SqlClient holder("userdesk_refusals_lock");
  holder.exec("BEGIN");
  holder.rows("SELECT * FROM users WHERE id = 1 FOR UPDATE");
  bool cancelling = true;
  setServerWait([&](const QString& what) {
    return !cancelling ||
           what != QStringLiteral("Waiting for a row locked by another session\u2026");
  });
  table.edit();
  name->setAsText("mine");
  EXPECT_EQ(errorOf([&] { table.post(); }),
            "Storing the row was cancelled while another session held the row; nothing was "
            "changed");
  EXPECT_EQ(table.state(), DataSetState::Edit);
  EXPECT_EQ(name->asText(), "mine");
  EXPECT_EQ(stored()[0][2], "王小明");
  cancelling = false;
  holder.exec("ROLLBACK");
  table.post();
  setServerWait({});
  EXPECT_EQ(stored()[0][2], "mine");
  EXPECT_EQ(db.sql().scalar("SELECT COUNT(*) FROM users"), "3");
  EXPECT_EQ(prompts.size(), 1u);  // no new login: the session was kept
}

// A lock held longer than the command's time limit: the post gives up as a lock wait, in plain
// words, before the server would stop it as a statement over its time; the edit is kept.
TEST_F(UsersTableLockTest, RowLockedBeyondTheCommandTimeoutReadsAsALock) {
  table.close();
  connection.close();
  connection.setCommandTimeout(2);
  table.open();
  test::SqlClient holder("userdesk_refusals_lock");
  holder.exec("BEGIN");
  holder.rows("SELECT * FROM users WHERE id = 1 FOR UPDATE");
  table.edit();
  name->setAsText("mine");
  EXPECT_EQ(errorOf([&] { table.post(); }),
            "The row is locked by another user's unfinished change (lock wait timeout exceeded); "
            "try again later");
  EXPECT_EQ(table.state(), DataSetState::Edit);
  EXPECT_EQ(name->asText(), "mine");
  EXPECT_EQ(stored()[0][2], "王小明");
  holder.exec("ROLLBACK");
  table.post();
  EXPECT_EQ(stored()[0][2], "mine");
  EXPECT_EQ(db.sql().scalar("SELECT COUNT(*) FROM users"), "3");
}

// A post that waits for a row another session holds can be cancelled: the edit stays pending,
// the table open, and the next post, once the row is free, checks what the cancelled one did
// and stores the row once.
TEST_F(UsersTableLockTest, CancelledPostKeepsTheEditAndTheNextPostStoresOnce) {
  int steps = 0;
  bool cancelling = true;
  setServerWait([&](const QString& what) {
    if (what.isEmpty() || !cancelling) return true;
    // The post after the cancel opens the session again and may wait for the table's rows too.
    EXPECT_EQ(what, QStringLiteral("Storing the row\u2026"));
    return ++steps < 5;
  });
  test::SqlClient holder("userdesk_refusals_lock");
  holder.exec("BEGIN");
  holder.rows("SELECT * FROM users WHERE id = 1 FOR UPDATE");
  table.edit();
  name->setAsText("mine");
  EXPECT_EQ(errorOf([&] { table.post(); }),
            "Storing the row was cancelled before the server answered; whether it was stored "
            "will be checked at the next try");
  EXPECT_EQ(table.state(), DataSetState::Edit);
  EXPECT_TRUE(table.isActive());
  EXPECT_EQ(name->asText(), "mine");
  cancelling = false;
  holder.exec("ROLLBACK");
  table.post();
  setServerWait({});
  EXPECT_EQ(table.state(), DataSetState::Browse);
  EXPECT_EQ(stored()[0][2], "mine");
  EXPECT_EQ(db.sql().scalar("SELECT COUNT(*) FROM users"), "3");
  EXPECT_EQ(prompts.size(), 2u);  // the session the cancel closed is opened again
}

}  // namespace

}  // namespace userdesk::data
