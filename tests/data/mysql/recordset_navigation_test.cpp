// SPDX-License-Identifier: MIT
#include <chrono>
#include <thread>

#include "data/mysql/error.h"
#include "recordset_fixture.h"

namespace userdesk::mysql {
namespace {

// Checks where a recordset stands after each kind of move, and that record numbers and bookmarks
// lead to the right rows. Tests fill the table through the fixture's second client before the
// recordset reads it, because a recordset shows the rows as they were read. A row is recognised by
// its number column, N1 upwards, so a wrong landing shows in the value as well as in the position.
// The later tests cover slow reading, bookmarks under heavy change, NULL handling and the refusal
// to move with unsaved edits.
class RecordsetNavigationTest : public RecordsetTest {
 protected:
  RecordsetNavigationTest() : RecordsetTest("userdesk_recordset_navigation") {}

  // The ids are left to the server and keep counting after a DELETE, so tests compare the number
  // column, which restarts at N1 on each call.
  void seed(int count) {
    for (int i = 1; i <= count; ++i)
      db.sql().exec("INSERT INTO users (number, name) VALUES ('N" + std::to_string(i) +
                    "', 'name')");
  }
};

// Record numbers start at 1; 0 means that no row is current, as before the first row or past the
// last.
struct Position {
  bool bof;
  bool eof;
  std::size_t recordNumber;
};

void expectPosition(const Recordset& rows, Position expected) {
  EXPECT_EQ(rows.isBof(), expected.bof);
  EXPECT_EQ(rows.isEof(), expected.eof);
  EXPECT_EQ(rows.recordNumber(), expected.recordNumber);
}

TEST_F(RecordsetNavigationTest, EmptyTableIsAtBothEnds) {
  Recordset rows = open();
  EXPECT_EQ(rows.recordCount(), 0u);
  expectPosition(rows, {true, true, 0});
  for (auto move : {&Recordset::moveFirst, &Recordset::moveLast, &Recordset::moveNext,
                    &Recordset::movePrevious}) {
    (rows.*move)();
    // Which end a move reaches in an empty table is left open; it must only never claim to be on a
    // row.
    EXPECT_TRUE(rows.isBof() || rows.isEof());
    EXPECT_EQ(rows.recordNumber(), 0u);
  }
  EXPECT_THROW(rows.setRecordNumber(1), Error);
  EXPECT_THROW(rows.bookmark(), Error);
  EXPECT_THROW(rows.value(0), Error);
}

TEST_F(RecordsetNavigationTest, MovesReportEndsAndRecordNumbers) {
  // With a single row the first is also the last, so one step either way leaves the table.
  for (int count : {1, 3}) {
    SCOPED_TRACE(count);
    db.sql().exec("DELETE FROM users");
    seed(count);
    Recordset rows = open();
    const std::size_t n = static_cast<std::size_t>(count);
    ASSERT_EQ(rows.recordCount(), n);
    expectPosition(rows, {false, false, 1});
    rows.movePrevious();
    expectPosition(rows, {true, false, 0});
    rows.movePrevious();  // stays before the first row
    expectPosition(rows, {true, false, 0});
    rows.moveNext();
    expectPosition(rows, {false, false, 1});
    rows.moveLast();
    expectPosition(rows, {false, false, n});
    EXPECT_EQ(rows.value(1), "N" + std::to_string(count));
    rows.moveNext();
    expectPosition(rows, {false, true, 0});
    rows.moveNext();
    expectPosition(rows, {false, true, 0});
    rows.movePrevious();
    expectPosition(rows, {false, false, n});
    rows.moveFirst();
    expectPosition(rows, {false, false, 1});
    EXPECT_EQ(rows.value(1), "N1");
  }
}

TEST_F(RecordsetNavigationTest, PositionsByRecordNumberAndBookmark) {
  seed(5);
  Recordset rows = open();
  rows.setRecordNumber(4);
  EXPECT_EQ(rows.value(1), "N4");
  const Bookmark fourth = rows.bookmark();
  rows.setRecordNumber(2);
  const Bookmark second = rows.bookmark();
  EXPECT_NE(fourth, second);
  // Both numbers lie just outside 1 to 5, and a refused move must leave row 2 current.
  EXPECT_THROW(rows.setRecordNumber(0), Error);
  EXPECT_THROW(rows.setRecordNumber(6), Error);
  EXPECT_EQ(rows.recordNumber(), 2u);

  rows.moveToBookmark(fourth);
  EXPECT_EQ(rows.recordNumber(), 4u);
  rows.setRecordNumber(1);
  rows.deleteCurrent();  // bookmarks still name the same rows after a delete moved them up
  rows.moveToBookmark(fourth);
  // N4 was record 4 and becomes record 3 once N1 is gone. valueAt counts rows from 0, so its row 0
  // is now N2.
  EXPECT_EQ(rows.value(1), "N4");
  EXPECT_EQ(rows.recordNumber(), 3u);
  EXPECT_EQ(rows.valueAt(0, 1), "N2");
}

// A table's read lasts as long as the client takes to fetch its rows; the command timeout, which
// aborts statements that run too long, does not cut it short.
TEST_F(RecordsetNavigationTest, SlowReadOutlastsTheCommandTimeout) {
  constexpr std::size_t kCount = 200000;  // far more than the socket buffers hold
  // seq_1_to_N is a virtual table of MariaDB's Sequence engine, which fills the table in one
  // statement.
  db.sql().exec("INSERT INTO users (number, name) SELECT CONCAT('N', seq), 'name' FROM seq_1_to_" +
                std::to_string(kCount));
  connection.close();
  connection.setCommandTimeout(1);
  connection.open();
  Recordset rows = Recordset::startTable(connection, "users");
  // With no time allowed the read cannot finish, so rows are still waiting on the server during
  // the pause.
  EXPECT_FALSE(rows.fetchSome(std::chrono::nanoseconds(0)));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  rows.finishReading();
  EXPECT_EQ(rows.recordCount(), kCount);
}

// Bookmarks keep naming their rows through thousands of deletes and an insert in the middle,
// looked up between the changes and after them.
TEST_F(RecordsetNavigationTest, BookmarksFollowTheirRowsThroughInsertsAndDeletes) {
  constexpr std::size_t kCount = 10000;
  db.sql().exec("INSERT INTO users (number, name) SELECT CONCAT('N', seq), 'name' FROM seq_1_to_" +
                std::to_string(kCount));
  Recordset rows = open();
  std::vector<Bookmark> marks;
  for (rows.moveFirst(); !rows.isEof(); rows.moveNext()) marks.push_back(rows.bookmark());
  ASSERT_EQ(marks.size(), kCount);
  rows.moveToBookmark(marks[0]);
  // Every even-numbered row goes, from the back, so the last row moves down one place a time.
  for (std::size_t deleted = 1; deleted <= kCount / 2; ++deleted) {
    // The index counts from 0: the first pass removes index 9999 (N10000), the last removes index
    // 1 (N2). Working backwards keeps the indexes of rows still to go unchanged.
    rows.forgetRow(kCount + 1 - 2 * deleted);
    if (deleted % 500 == 0) {
      // marks[9998] belongs to N9999, which is never removed. After 500 deletes it is record 9500.
      rows.moveToBookmark(marks[kCount - 2]);
      EXPECT_EQ(rows.value(1), "N" + std::to_string(kCount - 1));
      EXPECT_EQ(rows.recordNumber(), kCount - deleted);
    }
  }
  // The new row takes index 100, between N199 and N201, and pushes every later row down one.
  rows.addNew(100);
  rows.setValue(1, "new");
  rows.update();
  for (std::size_t i = 0; i < kCount; ++i) {
    // Odd indexes hold the marks of removed rows; these must fail rather than land on a neighbour.
    if (i % 2 == 1) {
      EXPECT_THROW(rows.moveToBookmark(marks[i]), Error);
      continue;
    }
    rows.moveToBookmark(marks[i]);
    ASSERT_EQ(rows.value(1), "N" + std::to_string(i + 1));
    // N199 (i = 198) stays at 99 + 1 = 100, while N201 (i = 200) is at 100 + 1 + 1 = 102.
    ASSERT_EQ(rows.recordNumber(), i / 2 + 1 + (i / 2 >= 100 ? 1 : 0));
  }
}

TEST_F(RecordsetNavigationTest, ReadsNullsEmptyStringsAndTypedValues) {
  db.sql().exec(
      "INSERT INTO users VALUES (7, NULL, NULL, NULL, NULL, NULL), (8, '', 'x', '', -42, 0)");
  Recordset rows = open();
  EXPECT_EQ(current(rows), row({"7", {}, {}, {}, {}, {}}));
  for (std::size_t column = 1; column < 6; ++column) EXPECT_TRUE(rows.isNull(column));
  EXPECT_EQ(rows.intValue(4), std::nullopt);
  rows.moveNext();
  // An empty string must stay distinct from NULL, which current() shows as no value.
  EXPECT_EQ(current(rows), row({"8", "", "x", "", "-42", "0"}));
  EXPECT_FALSE(rows.isNull(1));
  EXPECT_EQ(rows.intValue(4), -42);
  EXPECT_EQ(rows.doubleValue(4), -42.0);
  // Text that is not a number is an error, not 0 or NULL.
  EXPECT_THROW(rows.intValue(2), Error);
}

TEST_F(RecordsetNavigationTest, MovingWithAPendingChangeIsRefused) {
  seed(2);
  Recordset rows = open();
  rows.setValue(1, "changed");
  EXPECT_THROW(rows.moveNext(), Error);
  EXPECT_EQ(rows.recordNumber(), 1u);
  EXPECT_EQ(rows.value(1), "changed");
  // Cancelling brings back the value that was read and lets the recordset move again.
  rows.cancelUpdate();
  EXPECT_EQ(rows.value(1), "N1");
  rows.moveNext();
  EXPECT_EQ(rows.recordNumber(), 2u);
}

}  // namespace
}  // namespace userdesk::mysql
