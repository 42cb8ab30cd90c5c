// SPDX-License-Identifier: MIT
#include <atomic>
#include <chrono>
#include <thread>

#include "data/mysql/error.h"
#include "recordset_fixture.h"

namespace userdesk::mysql {
namespace {

class RecordsetWriteTest : public RecordsetTest {
 protected:
  RecordsetWriteTest() : RecordsetTest("userdesk_recordset_write") {
    db.sql().exec(
        "INSERT INTO users VALUES (1, 'A1', '王小明', 'pw1', 1, 1), (2, 'A2', 'Bob', 'pw2', 0, 0), "
        "(3, 'A3', NULL, NULL, NULL, NULL)");
  }

  static void expectMessage(ErrorKind kind, const char* message,
                            const std::function<void()>& action) {
    try {
      action();
      ADD_FAILURE() << "no error reported";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), kind);
      EXPECT_STREQ(error.what(), message);
    }
  }

  // Expects `action` to fail as a conflict with another client's change.
  static void expectConflict(const std::function<void()>& action) {
    try {
      action();
      ADD_FAILURE() << "no conflict reported";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::Conflict);
      EXPECT_STREQ(error.what(),
                   "The row was changed or deleted by another user since it was read");
    }
  }
};

TEST_F(RecordsetWriteTest, UpdateWritesOnlyTheChangedColumns) {
  Recordset rows = open();
  rows.moveNext();
  // Another client changes a column this client does not touch: it must survive.
  db.sql().exec("UPDATE users SET password = 'theirs' WHERE id = 2");
  rows.setValue(2, "Robert");
  rows.setValue(5, std::nullopt);
  rows.update();
  EXPECT_FALSE(rows.hasPendingChange());
  EXPECT_EQ(stored()[1], row({"2", "A2", "Robert", "theirs", "0", {}}));
  // The written row was read back, so it shows what the server holds.
  EXPECT_EQ(current(rows), stored()[1]);
  EXPECT_EQ(rows.recordNumber(), 2u);
}

TEST_F(RecordsetWriteTest, UpdateWithoutChangesWritesNothing) {
  Recordset rows = open();
  rows.setValue(1, "A1");  // same value: found, written, nothing lost
  rows.update();
  rows.update();  // nothing pending
  EXPECT_EQ(stored()[0], row({"1", "A1", "王小明", "pw1", "1", "1"}));
}

TEST_F(RecordsetWriteTest, InsertGivesOnlySetColumnsAndReadsTheRowBack) {
  db.sql().exec("ALTER TABLE users MODIFY languages INT DEFAULT 1");
  Recordset rows = open();
  rows.setRecordNumber(2);
  rows.addNew(1);
  EXPECT_TRUE(rows.isAdding());
  EXPECT_EQ(current(rows), row({{}, {}, {}, {}, {}, {}}));
  rows.setValue(1, "A4");
  rows.setValue(2, "新人");
  rows.update();
  EXPECT_FALSE(rows.isAdding());
  // The id is whatever the server gave (a cluster steps ids by its size): it and the default
  // show at once, and they are the stored row's.
  const SqlRow added = current(rows);
  ASSERT_TRUE(added[0].has_value());
  EXPECT_EQ(added, row({added[0], "A4", "新人", {}, "1", {}}));
  EXPECT_EQ(db.sql().rows("SELECT * FROM users WHERE id = " + *added[0]),
            std::vector<SqlRow>{added});
  EXPECT_EQ(rows.recordNumber(), 2u);  // it stands where it was added
  EXPECT_EQ(rows.recordCount(), 4u);
  EXPECT_EQ(rows.valueAt(2, 1), "A2");

  rows.addNew();  // nothing set: still a row, all server defaults
  rows.update();
  const SqlRow blank = current(rows);
  ASSERT_TRUE(blank[0].has_value());
  EXPECT_NE(blank[0], added[0]);
  EXPECT_EQ(blank, row({blank[0], {}, {}, {}, "1", {}}));
  EXPECT_EQ(db.sql().rows("SELECT * FROM users WHERE id = " + *blank[0]),
            std::vector<SqlRow>{blank});
  EXPECT_EQ(stored().size(), 5u);
  EXPECT_EQ(rows.recordNumber(), 5u);
}

TEST_F(RecordsetWriteTest, CancelledInsertLeavesNoTrace) {
  Recordset rows = open();
  rows.addNew();
  rows.setValue(1, "gone");
  rows.cancelUpdate();
  EXPECT_EQ(rows.recordCount(), 3u);
  EXPECT_EQ(rows.recordNumber(), 1u);
  EXPECT_EQ(stored().size(), 3u);
}

TEST_F(RecordsetWriteTest, DeleteRemovesExactlyThatRowAndMovesToTheNext) {
  Recordset rows = open();
  rows.moveNext();
  rows.deleteCurrent();
  EXPECT_EQ(rows.recordCount(), 2u);
  EXPECT_EQ(rows.value(0), "3");
  EXPECT_EQ(stored().size(), 2u);
  EXPECT_EQ(stored()[1][0], "3");
  rows.deleteCurrent();  // the last row: nothing follows
  EXPECT_TRUE(rows.isEof());
  rows.moveFirst();
  rows.deleteCurrent();
  EXPECT_TRUE(rows.isBof() && rows.isEof());
  EXPECT_TRUE(stored().empty());
  EXPECT_THROW(rows.deleteCurrent(), Error);
}

TEST_F(RecordsetWriteTest, ConflictNamesWhatTheOtherClientWroteAndASecondWriteOverwritesIt) {
  Recordset rows = open();
  db.sql().exec("UPDATE users SET name = 'theirs', password = 'p2', control = NULL WHERE id = 1");
  rows.setValue(2, "mine");
  rows.setValue(5, "0");
  expectMessage(ErrorKind::Conflict,
                "The row was changed by another user since it was read: name is now \"theirs\", "
                "control is now NULL. Post again to store your values over theirs, or cancel to "
                "see theirs",
                [&] { rows.update(); });
  EXPECT_EQ(rows.value(2), "mine");     // the client keeps what was typed
  EXPECT_EQ(rows.valueAt(0, 3), "p2");  // and now holds what the server holds as read
  rows.update();                        // knowingly over the other client's values
  EXPECT_EQ(stored()[0], row({"1", "A1", "mine", "p2", "1", "0"}));

  db.sql().exec("UPDATE users SET name = 'again' WHERE id = 1");
  rows.setValue(2, "mine too");
  EXPECT_THROW(rows.update(), Error);
  rows.cancelUpdate();
  EXPECT_EQ(rows.value(2), "again");  // cancelling shows the other client's value at once
}

TEST_F(RecordsetWriteTest, RowDeletedByAnotherClientCannotBeWrittenAndCanBeForgotten) {
  Recordset rows = open();
  rows.moveNext();
  db.sql().exec("DELETE FROM users WHERE id = 2");
  rows.setValue(2, "mine");
  for (int attempt = 0; attempt < 2; ++attempt)
    expectMessage(ErrorKind::Conflict,
                  "The row was deleted by another user since it was read; it cannot be stored, "
                  "cancel removes it",
                  [&] { rows.update(); });
  EXPECT_TRUE(rows.isDeletedElsewhere(1));
  EXPECT_FALSE(rows.isDeletedElsewhere(0));
  rows.cancelUpdate();
  rows.forgetRow(1);
  EXPECT_EQ(rows.recordCount(), 2u);
  EXPECT_EQ(rows.valueAt(1, 1), "A3");
  EXPECT_EQ(stored().size(), 2u);
}

TEST_F(RecordsetWriteTest, DeleteChecksEveryValueAndAcceptsARowAlreadyGone) {
  Recordset rows = open();
  db.sql().exec("UPDATE users SET languages = 7 WHERE id = 1");
  expectMessage(ErrorKind::Conflict,
                "The row was changed by another user since it was read: languages is now \"7\". "
                "Delete again to delete it anyway",
                [&] { rows.deleteCurrent(); });
  EXPECT_EQ(stored().size(), 3u);
  EXPECT_EQ(rows.value(4), "7");
  rows.deleteCurrent();  // now knowingly
  EXPECT_EQ(stored().size(), 2u);

  db.sql().exec("DELETE FROM users WHERE id = 2");
  rows.deleteCurrent();  // already gone: it simply goes here too
  EXPECT_EQ(rows.recordCount(), 1u);
  EXPECT_EQ(rows.value(1), "A3");
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(RecordsetWriteTest, AwkwardValuesRoundTripExactly) {
  const std::string values[] = {
      "it's",
      "back\\slash",
      "100%_done",
      "\"quoted\"",
      "`tick`",
      "a;b--c",
      "中文繁體簡体",
      "𠜎𠜱𠝹",  // outside the basic plane
      std::string(31, 'x'),
      "",
  };
  Recordset rows = open();
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    rows.moveFirst();
    rows.setValue(1, value);
    rows.update();
    EXPECT_EQ(db.sql().scalar("SELECT number FROM users WHERE id = 1"), value);
    rows.addNew();
    rows.setValue(3, value);
    rows.update();
    const std::string id(*rows.value(0));
    EXPECT_EQ(db.sql().scalar("SELECT password FROM users WHERE id = " + id), value);
    EXPECT_EQ(rows.value(3), value);
  }
  rows.moveFirst();
  rows.setValue(2, std::string(14, 'y'));  // longer than the column: the server refuses it
  EXPECT_THROW(rows.update(), Error);
  EXPECT_EQ(db.sql().scalar("SELECT name FROM users WHERE id = 1"), "王小明");
}

TEST_F(RecordsetWriteTest, TableWithoutKeyFindsRowsByAllValues) {
  db.sql().exec("CREATE TABLE nokey (a INT, b VARCHAR(5), f FLOAT)");
  db.sql().exec("INSERT INTO nokey VALUES (1, 'x', 0.1), (1, 'x', 0.1), (2, NULL, NULL)");
  Recordset rows = open("nokey");
  rows.setValue(1, "y");
  rows.update();  // one of the two identical rows, not both
  EXPECT_EQ(db.sql().scalar("SELECT COUNT(*) FROM nokey WHERE b = 'y'"), "1");
  rows.setRecordNumber(3);
  rows.setValue(0, "3");
  rows.update();  // found through its NULLs
  EXPECT_EQ(db.sql().scalar("SELECT COUNT(*) FROM nokey WHERE a = 3 AND b IS NULL"), "1");
  rows.setRecordNumber(2);
  rows.deleteCurrent();
  EXPECT_EQ(db.sql().scalar("SELECT COUNT(*) FROM nokey"), "2");
  db.sql().exec("UPDATE nokey SET a = 9 WHERE b = 'y'");
  rows.moveFirst();
  rows.setValue(1, "z");
  expectConflict([&] { rows.update(); });
}

TEST_F(RecordsetWriteTest, RequeryShowsOtherClientsChangesAndKeepsTheCurrentRow) {
  Recordset rows = open();
  rows.setRecordNumber(2);
  db.sql().exec("DELETE FROM users WHERE id = 1");
  db.sql().exec("UPDATE users SET name = 'new name' WHERE id = 2");
  db.sql().exec("INSERT INTO users (id, number) VALUES (10, 'A10')");
  rows.requery();
  EXPECT_EQ(rows.recordCount(), 3u);
  EXPECT_EQ(rows.value(0), "2");
  EXPECT_EQ(rows.value(2), "new name");
  EXPECT_EQ(rows.recordNumber(), 1u);

  rows.moveLast();
  db.sql().exec("DELETE FROM users WHERE id = 10");
  rows.requery();  // the current row is gone: the row at its place, or the new last one
  EXPECT_EQ(rows.value(0), "3");
}

TEST_F(RecordsetWriteTest, WriteBlockedBeyondTheCommandTimeoutFailsAndIsNotApplied) {
  connection.close();
  connection.setCommandTimeout(1);
  connection.open();
  Recordset rows = open();
  test::SqlClient locker(db.name());
  locker.exec("LOCK TABLES users WRITE");
  // Should the write wait for the lock regardless, the lock ends after a while.
  std::atomic<bool> done = false;
  std::thread unlock([&] {
    for (int i = 0; i < 150 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    locker.exec("UNLOCK TABLES");
  });
  rows.setValue(2, "late");
  EXPECT_THROW(rows.update(), Error);
  done = true;
  unlock.join();
  EXPECT_EQ(rows.value(2), "late");  // the edit is kept
  // Had the first write gone through after all, the optimistic check would refuse this one.
  rows.update();
  EXPECT_EQ(stored()[0][2], "late");
}

}  // namespace
}  // namespace userdesk::mysql
