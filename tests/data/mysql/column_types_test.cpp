// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "data/mysql/connection.h"
#include "data/mysql/recordset.h"
#include "support/sql_client.h"

namespace userdesk::mysql {
namespace {

// Checks the column metadata that a Recordset reports against tables on a test server. One test
// turns an array of expected values into a single CREATE TABLE and compares the reported columns
// by position; the other builds a small table and two views by hand to cover keys, nullability and
// updatability. Both create the schema through the scratch database's own SQL access and read it
// back through a separate Connection, so the DDL has to run before openTable.
struct TypeCase {
  // Pasted unchanged after the column name in the CREATE TABLE, so it must be valid there,
  // attributes included.
  const char* definition;
  ColumnType type;
  // Carries the sign but no length or scale: DECIMAL(5,2) UNSIGNED is expected as "decimal
  // unsigned". The enum value is the same for both signs.
  const char* typeName;
  // For decimals this counts the sign and the point: DECIMAL(12,3) gives 12 + 2 = 14, and
  // DECIMAL(5,2) UNSIGNED gives 5 + 1 = 6.
  std::uint64_t size;
  unsigned precision;
  // For times this is the number of fractional-second digits, which also widen the size:
  // DATETIME(6) takes 19 + 1 + 6 = 26.
  unsigned scale;
};

// Every column type, with what the layer reports for it.
const TypeCase kTypes[] = {
    {"TINYINT", ColumnType::TinyInt, "tinyint", 4, 3, 0},
    {"TINYINT UNSIGNED", ColumnType::TinyInt, "tinyint unsigned", 3, 3, 0},
    {"SMALLINT", ColumnType::SmallInt, "smallint", 6, 5, 0},
    {"SMALLINT UNSIGNED", ColumnType::SmallInt, "smallint unsigned", 5, 5, 0},
    {"MEDIUMINT", ColumnType::MediumInt, "mediumint", 9, 7, 0},
    {"MEDIUMINT UNSIGNED", ColumnType::MediumInt, "mediumint unsigned", 8, 8, 0},
    {"INT", ColumnType::Int, "int", 11, 10, 0},
    {"INT UNSIGNED", ColumnType::Int, "int unsigned", 10, 10, 0},
    {"BIGINT", ColumnType::BigInt, "bigint", 20, 19, 0},
    {"BIGINT UNSIGNED", ColumnType::BigInt, "bigint unsigned", 20, 20, 0},
    {"DECIMAL(9,0)", ColumnType::Decimal, "decimal", 10, 9, 0},
    {"DECIMAL(12,3)", ColumnType::Decimal, "decimal", 14, 12, 3},
    {"DECIMAL(5,2) UNSIGNED", ColumnType::Decimal, "decimal unsigned", 6, 5, 2},
    {"FLOAT", ColumnType::Float, "float", 12, 7, 0},
    {"DOUBLE", ColumnType::Double, "double", 22, 15, 0},
    {"DOUBLE(10,4)", ColumnType::Double, "double", 10, 15, 4},
    {"BIT(5)", ColumnType::Bit, "bit", 5, 0, 0},
    {"DATE", ColumnType::Date, "date", 10, 0, 0},
    {"TIME", ColumnType::Time, "time", 10, 0, 0},
    {"TIME(3)", ColumnType::Time, "time", 14, 0, 3},
    {"DATETIME", ColumnType::DateTime, "datetime", 19, 0, 0},
    {"DATETIME(6)", ColumnType::DateTime, "datetime", 26, 0, 6},
    {"TIMESTAMP NULL", ColumnType::Timestamp, "timestamp", 19, 0, 0},
    {"YEAR", ColumnType::Year, "year", 4, 0, 0},
    {"CHAR(10)", ColumnType::Char, "char", 10, 0, 0},
    {"VARCHAR(13)", ColumnType::VarChar, "varchar", 13, 0, 0},
    {"VARCHAR(31) CHARACTER SET latin1", ColumnType::VarChar, "varchar", 31, 0, 0},
    {"TINYTEXT", ColumnType::TinyText, "tinytext", 255, 0, 0},
    {"TEXT", ColumnType::Text, "text", 65535, 0, 0},
    {"MEDIUMTEXT", ColumnType::MediumText, "mediumtext", 16777215, 0, 0},
    {"LONGTEXT", ColumnType::LongText, "longtext", 1073741823, 0, 0},
    {"BINARY(4)", ColumnType::Binary, "binary", 4, 0, 0},
    {"VARBINARY(20)", ColumnType::VarBinary, "varbinary", 20, 0, 0},
    {"TINYBLOB", ColumnType::TinyBlob, "tinyblob", 255, 0, 0},
    {"BLOB", ColumnType::Blob, "blob", 65535, 0, 0},
    {"MEDIUMBLOB", ColumnType::MediumBlob, "mediumblob", 16777215, 0, 0},
    {"LONGBLOB", ColumnType::LongBlob, "longblob", 4294967295u, 0, 0},
    {"ENUM('a','bb')", ColumnType::Enum, "enum", 2, 0, 0},
    {"SET('a','bb')", ColumnType::Set, "set", 4, 0, 0},
};

class ColumnTypesTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each test constructs its own
  // ScratchDatabase under this one name. Connections are locals of the test bodies and are
  // therefore destroyed before it.
  test::ScratchDatabase db{"userdesk_column_types"};
};

TEST_F(ColumnTypesTest, ReportsTypeSizePrecisionAndScale) {
  std::string create = "CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY";
  for (std::size_t i = 0; i < std::size(kTypes); ++i)
    create += ", c" + std::to_string(i) + " " + kTypes[i].definition;
  // VARCHAR(13) takes this default character set while another column names latin1; both expect
  // their declared length, so size counts characters, not bytes.
  db.sql().exec(create + ") CHARACTER SET utf8mb4");
  Connection connection;
  connection.setConnectionString(db.connectionString());
  connection.open();
  const Recordset rows = Recordset::openTable(connection, "t");
  // Must stop the test on a mismatch, because the loop below indexes columns() by position and
  // could read past its end.
  ASSERT_EQ(rows.columns().size(), std::size(kTypes) + 1);
  for (std::size_t i = 0; i < std::size(kTypes); ++i) {
    const TypeCase& expected = kTypes[i];
    // The id column comes first, so entry 0 of the array, named c0, is column 1.
    const Column& column = rows.columns()[i + 1];
    SCOPED_TRACE(expected.definition);
    EXPECT_EQ(column.name, "c" + std::to_string(i));
    EXPECT_EQ(column.type, expected.type);
    EXPECT_EQ(column.typeName, expected.typeName);
    EXPECT_EQ(column.size, expected.size);
    EXPECT_EQ(column.precision, expected.precision);
    EXPECT_EQ(column.scale, expected.scale);
    EXPECT_TRUE(column.updatable);
    EXPECT_FALSE(column.autoIncrement);
    EXPECT_FALSE(column.primaryKey);
    // The expected flag is derived from the type name, so a new unsigned entry needs the suffix
    // "unsigned" there.
    EXPECT_EQ(column.isUnsigned, std::string(expected.typeName).ends_with("unsigned"));
  }
}

TEST_F(ColumnTypesTest, ReportsKeysAutoIncrementNullabilityAndExpressions) {
  // The serial column is UNIQUE because the server accepts AUTO_INCREMENT only on a key. Keeping
  // it out of the primary key shows that the two flags are reported independently.
  db.sql().exec(
      "CREATE TABLE k (a INT NOT NULL, b VARCHAR(5) NOT NULL, n INT, "
      "serial INT AUTO_INCREMENT UNIQUE, computed INT AS (n + 1) VIRTUAL, PRIMARY KEY (a, b))");
  Connection connection;
  connection.setConnectionString(db.connectionString());
  connection.open();
  const Recordset keys = Recordset::openTable(connection, "k");
  const auto& c = keys.columns();
  EXPECT_TRUE(c[0].primaryKey && c[1].primaryKey);
  EXPECT_FALSE(c[2].primaryKey || c[3].primaryKey);
  EXPECT_FALSE(c[0].nullable || c[1].nullable);
  EXPECT_TRUE(c[2].nullable);
  EXPECT_TRUE(c[3].autoIncrement);
  EXPECT_FALSE(c[0].autoIncrement);
  // Lookup ignores case and gives a zero-based position, with -1 for an unknown name.
  EXPECT_EQ(keys.columnIndex("SERIAL"), 3);
  EXPECT_EQ(keys.columnIndex("missing"), -1);
  EXPECT_TRUE(c[2].updatable);
  // The server computes a generated column itself, so it is not updatable even though its table
  // is.
  EXPECT_FALSE(c[4].updatable);

  db.sql().exec("CREATE VIEW plain AS SELECT a, n FROM k");
  db.sql().exec("CREATE VIEW grouped AS SELECT a, COUNT(*) AS n FROM k GROUP BY a");
  // The view leaves out b, half of the primary key of k, and still counts as updatable.
  EXPECT_TRUE(Recordset::openTable(connection, "plain").isUpdatable());
  const Recordset grouped = Recordset::openTable(connection, "grouped");
  EXPECT_FALSE(grouped.isUpdatable());
  // Column a comes straight from k, but grouping makes the whole view read-only, and its columns
  // follow.
  EXPECT_FALSE(grouped.columns()[0].updatable);
}

}  // namespace
}  // namespace userdesk::mysql
