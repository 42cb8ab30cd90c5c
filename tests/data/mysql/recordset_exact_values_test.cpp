// SPDX-License-Identifier: MIT
#include <optional>
#include <utility>
#include <vector>

#include "client_faults.h"
#include "data/mysql/error.h"
#include "recordset_fixture.h"

namespace userdesk::mysql {

// Values of every character set and type are stored as their column holds them, and a row is
// found again by exactly the values it was read with: never by a value that only the column's
// collation or type takes as equal.

namespace {

class RecordsetExactValuesTest : public RecordsetTest {
 protected:
  RecordsetExactValuesTest() : RecordsetTest("userdesk_recordset_exact") {}

  std::string hexOf(const std::string& table) {
    std::string all;
    for (const SqlRow& r : db.sql().rows("SELECT HEX(v) FROM " + table))
      all += (all.empty() ? "" : ",") + r[0].value_or("NULL");
    return all;
  }
};

enum class Outcome { Stored, Conflict, Refused };

// A keyed row: this client reads it, another client may change it meanwhile, this client writes.
struct KeyedCase {
  const char* name;
  const char* type;
  const char* original;  // SQL expression
  const char* theirs;    // another client's value written after the read, or nullptr
  std::string edit;
  Outcome outcome;
  const char* expectedHex;  // what the column holds afterwards
};

TEST_F(RecordsetExactValuesTest, ValuesAreStoredInTheColumnsCharacterSetAndCheckedExactly) {
  const KeyedCase cases[] = {
      {"utf8mb4 round trip", "VARCHAR(20) CHARACTER SET utf8mb4", "'Bob'", nullptr, "王小明𠜎",
       Outcome::Stored, "E78E8BE5B08FE6988EF0A09C8E"},
      {"latin1 round trip", "VARCHAR(20) CHARACTER SET latin1", "'café'", nullptr, "naïve",
       Outcome::Stored, "6E61EF7665"},
      {"big5 round trip", "VARCHAR(20) CHARACTER SET big5", "'測試'", nullptr, "中文",
       Outcome::Stored, "A4A4A4E5"},
      {"fixed-length latin1", "CHAR(5) CHARACTER SET latin1", "'ab'", nullptr, "é", Outcome::Stored,
       "E9"},
      {"binary bytes", "VARBINARY(8)", "x'00FF'", nullptr, std::string("\x01\x00\xC3", 3),
       Outcome::Stored, "0100C3"},
      {"letter case changed by another", "VARCHAR(20) CHARACTER SET utf8mb4", "'Bob'", "'bob'",
       "Robert", Outcome::Conflict, "626F62"},
      {"trailing blank added by another", "VARCHAR(20) CHARACTER SET utf8mb4", "'Bob'", "'Bob '",
       "Robert", Outcome::Conflict, "426F6220"},
      {"accent added by another", "VARCHAR(20) CHARACTER SET utf8mb4", "'cafe'", "'café'", "tea",
       Outcome::Conflict, "636166C3A9"},
      {"latin1 letter case changed by another", "VARCHAR(20) CHARACTER SET latin1", "'café'",
       "'Café'", "tea", Outcome::Conflict, "436166E9"},
      {"big5 changed by another", "VARCHAR(20) CHARACTER SET big5", "'測試'", "'測'", "中文",
       Outcome::Conflict, "B4FA"},
      {"character latin1 cannot hold", "VARCHAR(20) CHARACTER SET latin1", "'café'", nullptr,
       "測試", Outcome::Refused, "636166E9"},
      {"character big5 cannot hold", "VARCHAR(20) CHARACTER SET big5", "'測試'", nullptr, "é",
       Outcome::Refused, "B4FAB8D5"},
  };
  for (const KeyedCase& c : cases) {
    SCOPED_TRACE(c.name);
    db.sql().exec("DROP TABLE IF EXISTS t");
    db.sql().exec(std::string("CREATE TABLE t (id INT PRIMARY KEY, v ") + c.type + ")");
    db.sql().exec(std::string("INSERT INTO t VALUES (1, ") + c.original + ")");
    Recordset rows = open("t");
    if (c.theirs) db.sql().exec(std::string("UPDATE t SET v = ") + c.theirs);
    rows.setValue(1, c.edit);
    try {
      rows.update();
      EXPECT_EQ(c.outcome, Outcome::Stored);
      EXPECT_EQ(rows.value(1), c.edit);
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(),
                c.outcome == Outcome::Conflict ? ErrorKind::Conflict : ErrorKind::Server)
          << error.what();
      EXPECT_NE(c.outcome, Outcome::Stored) << error.what();
      EXPECT_EQ(rows.value(1), c.edit);  // the edit is kept
    }
    EXPECT_EQ(hexOf("t"), c.expectedHex);
  }
}

// Two rows of a table without a key that the column's collation or type takes as equal: the
// one deleted and the one changed are exactly those this client names.
struct KeylessCase {
  const char* name;
  const char* type;
  const char* first;
  const char* second;
};

TEST_F(RecordsetExactValuesTest, RowsWithoutKeyAreFoundByExactlyTheirValues) {
  const KeylessCase cases[] = {
      {"letter case", "VARCHAR(10) CHARACTER SET utf8mb4", "'Bob'", "'bob'"},
      {"trailing blank", "VARCHAR(10) CHARACTER SET utf8mb4", "'Bob'", "'Bob '"},
      {"accent", "VARCHAR(10) CHARACTER SET utf8mb4", "'cafe'", "'café'"},
      {"latin1 letter case", "VARCHAR(10) CHARACTER SET latin1", "'café'", "'Café'"},
      {"big5", "VARCHAR(10) CHARACTER SET big5", "'測試'", "'測試'"},
      {"fixed-length text", "CHAR(4) CHARACTER SET latin1", "'ab'", "'AB'"},
      {"bit", "BIT(3)", "b'101'", "b'101'"},
      {"wide bit", "BIT(9)", "b'100000001'", "b'100000001'"},
      {"inet6", "INET6", "'::1'", "'::1'"},
      {"uuid", "UUID", "'123e4567-e89b-12d3-a456-426655440000'",
       "'123e4567-e89b-12d3-a456-426655440000'"},
      {"binary", "VARBINARY(4)", "x'00'", "x'0000'"},
      {"float", "FLOAT", "0.1", "0.1"},
      {"date and time", "DATETIME(3)", "'2024-02-29 12:34:56.789'", "'2024-02-29 12:34:56.789'"},
      {"null", "VARCHAR(10)", "NULL", "''"},
  };
  for (const KeylessCase& c : cases) {
    SCOPED_TRACE(c.name);
    db.sql().exec("DROP TABLE IF EXISTS k");
    db.sql().exec(std::string("CREATE TABLE k (v ") + c.type + ", n INT)");
    db.sql().exec(std::string("INSERT INTO k VALUES (") + c.first + ", 1), (" + c.second + ", 1)");
    const std::string firstHex = db.sql().rows("SELECT HEX(v) FROM k")[0][0].value_or("NULL");
    Recordset rows = open("k");
    try {
      rows.setRecordNumber(2);
      rows.deleteCurrent();
      EXPECT_EQ(hexOf("k"), firstHex);
      rows.moveFirst();
      rows.setValue(1, "2");
      rows.update();
    } catch (const Error& error) {
      ADD_FAILURE() << error.what();
      continue;
    }
    EXPECT_EQ(db.sql().scalar("SELECT n FROM k"), "2");
    EXPECT_EQ(hexOf("k"), firstHex);
  }
}

// A row read back after a write holds, byte for byte, what the read of the whole table gives: the
// read back runs as a prepared statement, whose result carries numbers and dates in binary form.
TEST_F(RecordsetExactValuesTest, ARowReadBackHoldsWhatTheTableReadGives) {
  db.sql().exec(
      "CREATE TABLE t (id INT PRIMARY KEY, n INT, f FLOAT, d DOUBLE, d4 DOUBLE(10,4), "
      "dec20 DECIMAL(20,6), z INT(5) ZEROFILL, u BIGINT UNSIGNED, s TINYINT, y YEAR, dt DATE, "
      "tm TIME, tm3 TIME(3), dt6 DATETIME(6), ts TIMESTAMP NULL, b BIT(9), bl BLOB, tx TEXT, "
      "e ENUM('a','b'), st SET('x','y'), ip INET6, nul VARCHAR(3))");
  const std::string values =
      "0.1, 0.30000000000000004, 1.5, -12345678901234.5, 42, 18446744073709551615, -128, 2024, "
      "'2024-02-29', '-838:59:59', '12:00:00.5', '2024-02-29 12:34:56.000001', "
      "'2024-03-01 01:02:03', b'100000001', REPEAT(x'00FF41', 400), REPEAT('王', 300), 'b', "
      "'x,y', '::1', NULL";
  db.sql().exec("INSERT INTO t VALUES (1, 0, " + values + ")");
  const SqlRow read = current(open("t"));

  Recordset rows = open("t");
  rows.setValue(1, "5");
  rows.update();  // reads the row back by its key
  SqlRow expected = read;
  expected[1] = "5";
  EXPECT_EQ(current(rows), expected);

  // A new row of the same values, read back by its key.
  rows.addNew();
  rows.setValue(0, "2");
  for (std::size_t i = 1; i < read.size(); ++i)
    rows.setValue(i, read[i] ? Recordset::Value(*read[i]) : std::nullopt);
  rows.update();
  Recordset again = open("t");
  again.setRecordNumber(2);
  EXPECT_EQ(current(rows), current(again));
  expected = read;
  expected[0] = "2";
  EXPECT_EQ(current(rows), expected);
}

// A new row shows, byte for byte, what the read of the whole table gives for it, whether the
// INSERT's own answer carries it (RETURNING) or it is read back: the key the server gave, the
// defaults it filled in, and the values as the columns hold them.
TEST_F(RecordsetExactValuesTest, ANewRowHoldsWhatTheTableReadGivesWithOrWithoutReturning) {
  db.sql().exec(
      "CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, n INT DEFAULT 7, f FLOAT, d DOUBLE, "
      "dec20 DECIMAL(20,6), z INT(5) ZEROFILL DEFAULT 42, u BIGINT UNSIGNED, y YEAR, dt DATE, "
      "tm3 TIME(3), dt6 DATETIME(6) DEFAULT '2024-02-29 12:34:56.000001', b BIT(9), bl BLOB, "
      "tx TEXT DEFAULT '王', e ENUM('a','b') DEFAULT 'b', ip INET6, nul VARCHAR(3), "
      "c CHAR(4) DEFAULT 'ab  ')");
  // Values as typed: the columns turn some into another form (rounded, padded, cut to a date).
  const std::vector<std::pair<std::size_t, std::string>> typed = {{2, "0.1"},
                                                                  {3, "0.30000000000000004"},
                                                                  {4, "1.5"},
                                                                  {6, "18446744073709551615"},
                                                                  {7, "24"},
                                                                  {8, "2024-02-29"},
                                                                  {9, "12:00:00.5"},
                                                                  {11, std::string("\x01\x41", 2)},
                                                                  {12, std::string("\x00\xFF", 2)},
                                                                  {15, "::1"}};
  for (const bool returning : {true, false}) {
    SCOPED_TRACE(returning ? "answered by the INSERT" : "read back");
    std::optional<test::ServerWithoutReturning> older;
    if (!returning) older.emplace();
    Recordset rows = open("t");
    rows.addNew();
    for (const auto& [column, value] : typed) rows.setValue(column, value);
    rows.update();
    older.reset();
    const SqlRow added = current(rows);
    ASSERT_TRUE(added[0].has_value());  // the key the server gave shows at once
    Recordset again = open("t");
    again.moveLast();
    EXPECT_EQ(added, current(again));
    EXPECT_EQ(added[1], "7");
    EXPECT_EQ(added[5], "00042");
    EXPECT_EQ(added[6], "18446744073709551615");
    EXPECT_EQ(added[17], "ab");
  }
}

}  // namespace

}  // namespace userdesk::mysql
