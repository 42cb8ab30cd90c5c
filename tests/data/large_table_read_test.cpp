// SPDX-License-Identifier: MIT
#include <QCoreApplication>

#include <chrono>
#include <functional>

#include "data/db_errors.h"
#include "users_table_fixture.h"

namespace userdesk::data {

namespace {

constexpr int kRows = 5000;

// A table of kRows rows read the way the window reads it: slices from the event loop, each
// as small as the layer allows, so every read is still running right after the open.
class LargeTableReadTest : public UsersTableTest {
 protected:
  LargeTableReadTest() : UsersTableTest("userdesk_large_read") {
    db.sql().exec(
        "INSERT INTO users (number, name, password, languages, control) "
        "SELECT CONCAT('A', seq), CONCAT('name ', seq), 'pw', seq % 2, 1 FROM seq_1_to_" +
        std::to_string(kRows));
    TADOTable::setReadSlice(std::chrono::nanoseconds(0));
    load();
  }
  ~LargeTableReadTest() override {
    setReadWait({});
    TADOTable::setReadSlice(TADOTable::kDefaultReadSlice);
  }

  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "large_table_read_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  void runEventLoopUntilRead() {
    for (int turn = 0; table.isReading() && turn < 100000; ++turn)
      QCoreApplication::processEvents();
  }

  // The table as a finished open leaves it, or as the action leaves it.
  void expectComplete() {
    EXPECT_FALSE(table.isReading());
    EXPECT_EQ(table.recordCount(), kRows);
  }

  void openAndReadEveryRow() {
    table.open();
    runEventLoopUntilRead();
    expectComplete();
  }

  // Opens the table again and cancels its read at once, leaving its rows on the connection.
  void reopenAndCancel() {
    table.close();
    table.open();
    table.cancelReading();
    ASSERT_TRUE(connection.hasUnreadRows());
  }
};

TEST_F(LargeTableReadTest, FirstRowsAtOnceTheRestFromTheEventLoop) {
  ASSERT_TRUE(table.isActive());
  ASSERT_TRUE(table.isReading());
  EXPECT_GT(table.recordCount(), 0);
  EXPECT_LT(table.recordCount(), kRows);
  EXPECT_EQ(table.recNo(), 1);
  EXPECT_EQ(number->asText().toStdString(), "A1");
  EXPECT_TRUE(table.bof());
  EXPECT_FALSE(table.eof());
  EXPECT_GE(table.estimatedRowCount(), 0);

  runEventLoopUntilRead();
  expectComplete();
  EXPECT_EQ(table.recNo(), 1);
  EXPECT_TRUE(table.bof());
  EXPECT_FALSE(table.eof());
  table.last();
  EXPECT_EQ(number->asText().toStdString(), "A" + std::to_string(kRows));
  EXPECT_TRUE(reported.empty());
}

TEST_F(LargeTableReadTest, OperationsThatNeedEveryRowWaitForTheRead) {
  struct Case {
    const char* name;
    std::function<void(TADOTable&)> action;
    int recNo;   // afterwards
    int stored;  // rows afterwards; the cases run one after another on the same table
  };
  const Case cases[] = {
      {"last", [](TADOTable& t) { t.last(); }, kRows, kRows},
      {"go to the last record", [](TADOTable& t) { t.setRecNo(kRows); }, kRows, kRows},
      {"move beyond the rows read", [](TADOTable& t) { t.moveBy(kRows - 1); }, kRows, kRows},
      {"append and post",
       [](TADOTable& t) {
         t.append();
         t.findField(QStringLiteral("name"))->setAsText("appended");
         t.post();
       },
       kRows + 1, kRows + 1},
      {"delete the first row", [](TADOTable& t) { t.deleteRecord(); }, 1, kRows},
      {"refresh", [](TADOTable& t) { t.refresh(); }, 1, kRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table.close();
    table.open();
    ASSERT_TRUE(table.isReading());
    int waits = 0;
    setReadWait([&waits](TADOTable&) {
      ++waits;
      return true;
    });
    c.action(table);
    EXPECT_GT(waits, 0);
    EXPECT_FALSE(table.isReading());
    EXPECT_EQ(table.recNo(), c.recNo);
    EXPECT_EQ(table.recordCount(), c.stored);
    EXPECT_EQ(db.sql().scalar("SELECT COUNT(*) FROM users"), std::to_string(c.stored));
    setReadWait({});
  }
}

TEST_F(LargeTableReadTest, EditingWhileRowsArriveKeepsThePendingValue) {
  table.setRecNo(2);
  table.edit();
  name->setAsText("typed");
  ASSERT_TRUE(table.isReading());
  runEventLoopUntilRead();
  EXPECT_EQ(table.state(), DataSetState::Edit);
  EXPECT_EQ(name->asText().toStdString(), "typed");
  table.post();
  EXPECT_EQ(db.sql().scalar("SELECT name FROM users WHERE id = 2"), "typed");
  expectComplete();
}

// A cancelled wait gives up the operation that waited, silently, and nothing else: the table
// stays open in its state with any pending edit, the read goes on from the event loop, and the
// operation done again afterwards writes once.
TEST_F(LargeTableReadTest, CancelledWaitGivesUpOnlyTheWaitingOperation) {
  struct Case {
    const char* name;
    std::function<void(TADOTable&, TField& name)> prepare;
    std::function<void(TADOTable&)> action;
    DataSetState state;  // after the cancel
  };
  const Case cases[] = {
      {"last", [](TADOTable&, TField&) {}, [](TADOTable& t) { t.last(); }, DataSetState::Browse},
      {"post of an edit",
       [](TADOTable& t, TField& name) {
         t.setRecNo(2);
         t.edit();
         name.setAsText("edited");
       },
       [](TADOTable& t) { t.post(); }, DataSetState::Edit},
      {"move with an edit pending",
       [](TADOTable& t, TField& name) {
         t.setRecNo(2);
         t.edit();
         name.setAsText("edited");
       },
       [](TADOTable& t) { t.moveBy(kRows); }, DataSetState::Edit},
      {"post of a new row", [](TADOTable&, TField&) {},
       [](TADOTable& t) {
         t.insert();
         t.findField(QStringLiteral("name"))->setAsText("new");
         t.post();
       },
       DataSetState::Browse},
      {"delete", [](TADOTable&, TField&) {}, [](TADOTable& t) { t.deleteRecord(); },
       DataSetState::Browse},
      {"refresh", [](TADOTable&, TField&) {}, [](TADOTable& t) { t.refresh(); },
       DataSetState::Browse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table.close();
    table.open();
    ASSERT_TRUE(table.isReading());
    c.prepare(table, *name);
    setReadWait([](TADOTable&) { return false; });
    try {
      c.action(table);
      ADD_FAILURE() << "the cancelled wait did not fail";
    } catch (const EAbort&) {
    }
    setReadWait({});
    EXPECT_FALSE(table.isWaitingForRows());
    EXPECT_TRUE(table.isActive());
    EXPECT_EQ(table.state(), c.state);
    if (c.state == DataSetState::Edit) {
      EXPECT_EQ(table.recNo(), 2);
      EXPECT_EQ(name->asText().toStdString(), "edited");
    }
    EXPECT_EQ(db.sql().scalar("SELECT COUNT(*) FROM users"), std::to_string(kRows));
    EXPECT_EQ(db.sql().scalar("SELECT COUNT(*) FROM users WHERE name IN ('edited', 'new')"), "0");
    // The read goes on by itself.
    ASSERT_TRUE(table.isReading());
    runEventLoopUntilRead();
    expectComplete();
    if (c.state == DataSetState::Edit) {
      table.post();
      EXPECT_EQ(db.sql().scalar("SELECT name FROM users WHERE id = 2"), "edited");
      db.sql().exec("UPDATE users SET name = 'name 2' WHERE id = 2");
    }
  }
  EXPECT_TRUE(reported.empty());
}

TEST_F(LargeTableReadTest, CancelInTheBackgroundClosesTheTable) {
  table.cancelReading();
  EXPECT_FALSE(table.isActive());
  openAndReadEveryRow();
}

// The rows a cancelled read leaves on the connection are skipped a slice per turn of the event
// loop, not all at once; an open meanwhile waits for them through the read-wait hook, and a
// connection closed meanwhile drops them.
TEST_F(LargeTableReadTest, CancelledReadSkipsTheRestFromTheEventLoop) {
  table.cancelReading();
  ASSERT_TRUE(connection.hasUnreadRows());
  int turns = 0;
  for (; connection.hasUnreadRows() && turns < 100000; ++turns) QCoreApplication::processEvents();
  EXPECT_FALSE(connection.hasUnreadRows());
  EXPECT_GT(turns, 2);
  openAndReadEveryRow();

  reopenAndCancel();
  int waits = 0;
  setReadWait([&waits](TADOTable&) { return ++waits > 0; });
  table.open();
  EXPECT_GT(waits, 1);
  EXPECT_FALSE(connection.hasUnreadRows());
  runEventLoopUntilRead();
  expectComplete();

  reopenAndCancel();
  connection.close();
  EXPECT_FALSE(connection.hasUnreadRows());
  connection.open();
  openAndReadEveryRow();
  EXPECT_TRUE(reported.empty());
}

// Esc during the wait for those rows gives up the open, with the same message as a cancelled
// read; the rows go on being skipped in the background.
TEST_F(LargeTableReadTest, CancelledWaitForSkippedRowsGivesUpTheOpen) {
  table.cancelReading();
  setReadWait([](TADOTable&) { return false; });
  EXPECT_EQ(errorOf([&] { table.open(); }),
            "ADOTable1: Reading the rows was cancelled; the table is closed");
  EXPECT_FALSE(table.isActive());
  ASSERT_TRUE(connection.hasUnreadRows());
  setReadWait({});
  for (int turn = 0; connection.hasUnreadRows() && turn < 100000; ++turn)
    QCoreApplication::processEvents();
  openAndReadEveryRow();
}

TEST_F(LargeTableReadTest, RefreshKeepsTheCurrentRowAndShowsOtherClientsChanges) {
  runEventLoopUntilRead();
  table.setRecNo(kRows - 10);
  const std::string current = number->asText().toStdString();
  db.sql().exec("DELETE FROM users WHERE id <= 5");
  db.sql().exec("INSERT INTO users (number) VALUES ('new')");
  table.refresh();
  EXPECT_FALSE(table.isReading());
  EXPECT_EQ(number->asText().toStdString(), current);
  EXPECT_EQ(table.recNo(), kRows - 15);
  EXPECT_EQ(table.recordCount(), kRows - 4);
}

}  // namespace

}  // namespace userdesk::data
