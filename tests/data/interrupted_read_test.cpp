// SPDX-License-Identifier: MIT
#include <QCoreApplication>

#include <chrono>
#include <string>

#include "data/db_errors.h"
#include "support/stopped_server.h"
#include "users_table_fixture.h"

namespace userdesk::data {

namespace {

// Enough rows that the server is still sending them when the read is interrupted: more than
// every buffer between it and the client holds.
constexpr int kRows = 100000;

// A table whose rows are still arriving, in slices from the event loop, when its session is
// killed from a second connection or the server stops answering.
class InterruptedReadTest : public UsersTableTest {
 protected:
  InterruptedReadTest() : UsersTableTest("userdesk_interrupted_read") {
    db.sql().exec(
        "INSERT INTO users (number, name, password, languages, control) "
        "SELECT CONCAT('A', seq), CONCAT('name ', seq), REPEAT('p', 31), seq % 2, 1 "
        "FROM seq_1_to_" +
        std::to_string(kRows));
    TADOTable::setReadSlice(std::chrono::nanoseconds(0));
    load();
  }
  ~InterruptedReadTest() override {
    setServerWait({});
    TADOTable::setReadSlice(TADOTable::kDefaultReadSlice);
  }

  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "interrupted_read_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  // Kills the table's session as an administrator would.
  void killTheSession() {
    ASSERT_TRUE(table.isReading());
    ASSERT_GE(test::SqlClient("").killSessionsIn(db.name(), {db.sql().threadId()}), 1);
  }

  // Runs the event loop until the read has ended one way or another, a read started again
  // included.
  void runEventLoopUntilSettled() {
    for (int turn = 0; turn < 1000000; ++turn) {
      QCoreApplication::processEvents();
      if (table.isReading()) continue;
      QCoreApplication::processEvents();  // what the end of the read queued
      if (!table.isReading()) break;
    }
  }

  void editSecondRow() {
    table.setRecNo(2);
    table.edit();
    name->setAsText("typed");
  }

  std::string count(const std::string& where) {
    return db.sql().scalar("SELECT COUNT(*) FROM users WHERE " + where).value_or("");
  }
};

// The session killed while rows arrive: a new one is opened through the login step, the table
// is read again, and the row that was current is found by its key, even where other clients'
// changes moved it. With the login given up, the table stays open until a refresh.
TEST_F(InterruptedReadTest, LostConnectionReadsTheTableAgainKeepingTheCurrentRow) {
  table.setRecNo(5);
  db.sql().exec("DELETE FROM users WHERE id IN (1, 2)");
  const std::size_t logins = prompts.size();
  killTheSession();
  runEventLoopUntilSettled();
  EXPECT_TRUE(reported.empty()) << reported.front().message.toStdString();
  EXPECT_TRUE(table.isActive());
  EXPECT_FALSE(table.isReadInterrupted());
  EXPECT_EQ(prompts.size(), logins + 1);
  EXPECT_EQ(table.recordCount(), kRows - 2);
  EXPECT_EQ(number->asText().toStdString(), "A5");
  EXPECT_EQ(table.recNo(), 3);
  EXPECT_EQ(table.state(), DataSetState::Browse);

  // The login given up: the rows read so far stay, browsable; a refresh reads the table again.
  table.close();
  table.open();
  table.setRecNo(4);
  answers.push_back({false, {}, {}});
  killTheSession();
  runEventLoopUntilSettled();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_TRUE(table.isReadInterrupted());
  EXPECT_EQ(number->asText().toStdString(), "A6");
  table.prior();
  EXPECT_EQ(number->asText().toStdString(), "A5");
  table.refresh();
  EXPECT_FALSE(table.isReadInterrupted());
  EXPECT_FALSE(table.isReading());
  EXPECT_EQ(table.recordCount(), kRows - 2);
  EXPECT_EQ(number->asText().toStdString(), "A5");
}

// An edit typed but not posted survives the new read, shown as before; nothing of it is
// written until it is posted, and then once. A login given up leaves the table open with the
// rows read so far and the edit, and the post reads the rest first.
TEST_F(InterruptedReadTest, PendingEditSurvivesTheLostConnectionAndIsStoredOnceByItsPost) {
  struct Case {
    const char* name;
    bool loginGivenUp;
  };
  for (const Case c : {Case{"logged in again", false}, Case{"login given up", true}}) {
    SCOPED_TRACE(c.name);
    table.close();
    table.open();
    reported.clear();
    editSecondRow();
    if (c.loginGivenUp) answers.push_back({false, {}, {}});
    killTheSession();
    runEventLoopUntilSettled();
    EXPECT_TRUE(table.isActive());
    EXPECT_EQ(table.state(), DataSetState::Edit);
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_EQ(name->asText().toStdString(), "typed");
    EXPECT_EQ(number->asText().toStdString(), "A2");
    EXPECT_EQ(count("name = 'typed'"), "0");
    if (c.loginGivenUp) {
      ASSERT_EQ(reported.size(), 1u);
      EXPECT_TRUE(table.isReadInterrupted());
      EXPECT_LT(table.recordCount(), kRows);
    } else {
      EXPECT_TRUE(reported.empty()) << reported.front().message.toStdString();
      EXPECT_EQ(table.recordCount(), kRows);
    }
    table.post();
    EXPECT_FALSE(table.isReadInterrupted());
    EXPECT_EQ(table.recordCount(), kRows);
    EXPECT_EQ(count("name = 'typed'"), "1");
    EXPECT_EQ(count("id = 2 AND name = 'typed'"), "1");
    db.sql().exec("UPDATE users SET name = 'name 2' WHERE id = 2");
  }
}

// The server stops answering while rows arrive: the fetches wait in short steps through the
// server-wait hook, so the event loop goes on. Cancelling that wait keeps the table open with
// the rows read so far and the pending edit; once the server answers again, the post reads the
// rest over a new session and stores the edit once.
TEST_F(InterruptedReadTest, StoppedServerWaitIsCancelledKeepingRowsAndEdit) {
  editSecondRow();
  int steps = 0;
  QString waitedFor;
  setServerWait([&](const QString& what) {
    if (what.isEmpty()) return true;
    waitedFor = what;
    return ++steps < 10;
  });
  {
    test::StoppedServer stopped;
    runEventLoopUntilSettled();
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(waitedFor.toStdString(), "Reading the table\xE2\x80\xA6");
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(table.isActive());
    EXPECT_TRUE(table.isReadInterrupted());
    EXPECT_FALSE(table.isReading());
    EXPECT_GT(table.recordCount(), 2);
    EXPECT_LT(table.recordCount(), kRows);
    EXPECT_EQ(table.state(), DataSetState::Edit);
    EXPECT_EQ(name->asText().toStdString(), "typed");
    // Browsing the rows read so far needs no server.
    EXPECT_EQ(table.recNo(), 2);
  }
  setServerWait({});
  table.post();
  EXPECT_EQ(table.recordCount(), kRows);
  EXPECT_EQ(count("name = 'typed'"), "1");
  EXPECT_EQ(count("id = 2 AND name = 'typed'"), "1");
  EXPECT_TRUE(reported.empty());
}

// The rows a closed table left on the connection are skipped from the event loop; a server that
// stops answering meanwhile holds no turn of the loop up, and the skip goes on once it answers
// again. A connection closed while a skipped row is still on its way drops the rest.
TEST_F(InterruptedReadTest, SkippingAClosedReadNeverWaitsForAStoppedServer) {
  for (const bool closeWhileStopped : {false, true}) {
    SCOPED_TRACE(closeWhileStopped ? "closed while stopped" : "resumed");
    table.close();
    table.open();
    ASSERT_TRUE(table.isReading());
    table.close();
    ASSERT_TRUE(connection.hasUnreadRows());
    {
      test::StoppedServer stopped;
      int turns = 0;
      for (; turns < 2000 && connection.hasUnreadRows(); ++turns) QCoreApplication::processEvents();
      EXPECT_EQ(turns, 2000);  // every turn came back while the rest was still on its way
      if (closeWhileStopped) {
        connection.close();
        EXPECT_FALSE(connection.hasUnreadRows());
      }
    }
    for (int turn = 0; turn < 1000000 && connection.hasUnreadRows(); ++turn)
      QCoreApplication::processEvents();
    EXPECT_FALSE(connection.hasUnreadRows());
    table.open();
    runEventLoopUntilSettled();
    EXPECT_EQ(table.recordCount(), kRows);
  }
  EXPECT_TRUE(reported.empty());
}

}  // namespace

}  // namespace userdesk::data
