// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "data/mysql/statements.h"

namespace userdesk::mysql {

// GoogleTest finds PrintTo by argument-dependent lookup, so it stays in Parameter's own namespace;
// inside the unnamed namespace below it would not be found, and failures would lose this readable
// form.
void PrintTo(const Parameter& parameter, std::ostream* out) {
  *out << (parameter.kind == Parameter::Kind::Text ? "Text " : "Bytes ");
  // NULL is printed without quotes, which keeps it apart from the empty string, printed as "", and
  // from a text that reads NULL.
  if (parameter.value)
    *out << '"' << *parameter.value << '"';
  else
    *out << "NULL";
}

namespace {

constexpr auto Text = Parameter::Kind::Text;
constexpr auto Bytes = Parameter::Kind::Bytes;

// By default a column is an ordinary one that may be written. A column with updatable false, such
// as total, appears in no SET and no WHERE expected below.
Column column(std::string name, ColumnType type, bool key = false, bool updatable = true) {
  Column c;
  c.name = std::move(name);
  c.type = type;
  c.primaryKey = key;
  c.updatable = updatable;
  return c;
}

// A key, a name with a backtick in it, a float, bytes, a date and a column the server computes.
const std::vector<Column> kColumns = {
    column("id", ColumnType::Int, true), column("na`me", ColumnType::VarChar),
    column("score", ColumnType::Double), column("photo", ColumnType::Blob),
    column("born", ColumnType::Date),    column("total", ColumnType::Int, false, false),
};

// Clears only the key flags. With no key to find the row by, the WHERE has to compare every
// updatable column.
std::vector<Column> withoutKey() {
  std::vector<Column> columns = kColumns;
  for (Column& c : columns) c.primaryKey = false;
  return columns;
}

// Moves the key from id to the text column, so id becomes an ordinary column, compared only when
// written.
std::vector<Column> withTextKey() {
  std::vector<Column> columns = kColumns;
  columns[0].primaryKey = false;
  columns[1].primaryKey = true;
  return columns;
}

// The row as read: the name NULL, the picture an empty value (not NULL), a hostile text.
const RowValues kRead = {"7", std::nullopt, "0.1", "", "2001-02-03", "9"};
// The picture begins with a NUL byte, so its length 2 is given outright; taken from a plain
// literal it would end at length 0. The last two values are NULL and no case writes them.
const RowValues kNew = {"8", "x' OR '1'='1", std::nullopt, std::string_view("\0\1", 2), {}, {}};

// The cast to BINARY takes the collation out of the comparison, so texts that differ only in case
// count as different. The backtick in the name is doubled.
const char* const kExactName = "CAST(CONVERT(`na``me` USING utf8mb4) AS BINARY)";

// The parameters stand in the order of the question marks in sql: for an update, first the new
// values, then those of the WHERE.
struct Case {
  const char* name;
  SqlStatement built;
  std::string sql;
  std::vector<Parameter> parameters;
};

// The index lists name the written columns. In the first case {1, 2} takes the new name and a NULL
// score from kNew for the SET, then "7", NULL and "0.1" from kRead for the WHERE. What was read is
// compared again so that a row changed in the meantime no longer matches.
TEST(StatementsTest, BuildsTextAndParameters) {
  const std::string exactName = kExactName;
  const std::vector<Case> cases = {
      {"update with a key: the key and the written columns are checked, a NULL read by <=>",
       updateRow("users", kColumns, {1, 2}, kNew, kRead),
       "UPDATE `users` SET `na``me` = ?, `score` = ? WHERE `id` = ? AND " + exactName +
           " <=> ? AND CAST(CONCAT(`score`) AS BINARY) <=> ? LIMIT 1",
       {{"x' OR '1'='1", Text},
        {std::nullopt, Bytes},
        {"7", Bytes},
        {std::nullopt, Bytes},
        {"0.1", Bytes}}},
      {"update without a key: every column the server writes is checked",
       updateRow("users", withoutKey(), {3}, kNew, kRead),
       "UPDATE `users` SET `photo` = ? WHERE `id` <=> ? AND " + exactName +
           " <=> ? AND CAST(CONCAT(`score`) AS BINARY) <=> ? AND CAST(`photo` AS BINARY) <=> ? "
           "AND `born` <=> ? LIMIT 1",
       {{std::string_view("\0\1", 2), Bytes},
        {"7", Bytes},
        {std::nullopt, Bytes},
        {"0.1", Bytes},
        {"", Bytes},
        {"2001-02-03", Bytes}}},
      {"update by a text key: by index, then byte for byte",
       updateRow("users", withTextKey(), {0}, kNew, kRead),
       "UPDATE `users` SET `id` = ? WHERE `id` <=> ? AND `na``me` = ? AND " + exactName +
           " = ? LIMIT 1",
       {{"8", Bytes}, {"7", Bytes}, {std::nullopt, Text}, {std::nullopt, Bytes}}},
      {"delete: the key and every column the server writes",
       deleteRow("a`b", kColumns, kRead),
       "DELETE FROM `a``b` WHERE `id` = ? AND " + exactName +
           " <=> ? AND CAST(CONCAT(`score`) AS BINARY) <=> ? AND CAST(`photo` AS BINARY) <=> ? "
           "AND `born` <=> ? LIMIT 1",
       {{"7", Bytes}, {std::nullopt, Bytes}, {"0.1", Bytes}, {"", Bytes}, {"2001-02-03", Bytes}}},
      {"insert: the set columns in the order set, NULL and empty kept apart",
       insertRow("users", kColumns, {3, 1, 2}, kNew),
       "INSERT INTO `users` (`photo`, `na``me`, `score`) VALUES (?, ?, ?)",
       {{std::string_view("\0\1", 2), Bytes}, {"x' OR '1'='1", Text}, {std::nullopt, Bytes}}},
      {"read back: numbers and dates selected as text, a float compared as text, NULL by IS NULL",
       selectRow("users", kColumns, {0, 1, 2, 3}, kRead),
       "SELECT CONCAT(`id`), `na``me`, CONCAT(`score`), `photo`, CONCAT(`born`), CONCAT(`total`) "
       "FROM `users` WHERE `id` = ? AND `na``me` IS NULL AND CONCAT(`score`) = ? AND `photo` = ? "
       "LIMIT 1",
       {{"7", Bytes}, {"0.1", Bytes}, {"", Bytes}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.built.sql, c.sql);
    // Vector equality also checks the number and order of the parameters, which the SQL text alone
    // cannot show.
    EXPECT_EQ(c.built.parameters, c.parameters);
  }
}

// Each backtick inside a name is doubled and one is put at either end, so a name of two backticks
// becomes six. A name that tries to close the quote therefore stays one identifier.
TEST(StatementsTest, QuotesIdentifiers) {
  struct {
    const char* name;
    const char* quoted;
  } const cases[] = {
      {"users", "`users`"},
      {"a`b", "`a``b`"},
      {"``", "``````"},
      {"x`; DROP TABLE t; --", "`x``; DROP TABLE t; --`"},
      {"名前 with space", "`名前 with space`"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteIdentifier(c.name), c.quoted) << c.name;
}

// The table's name reaches the server's catalogue queries as a value, never inside the text.
TEST(StatementsTest, CatalogueQueriesTakeTheTableAsAParameter) {
  // Quoting this name as an identifier would double only the backtick and leave "it's" whole, so
  // the search below finds that form too.
  const std::string table = "it's`";
  for (const SqlStatement& built :
       {selectRowEstimate(table), selectReadOnlyColumns(table), selectUnreplicatedEngine(table),
        selectUniqueKeyColumns(table)}) {
    SCOPED_TRACE(built.sql);
    EXPECT_EQ(built.sql.find("it's"), std::string::npos);
    // With no parameters the loop below would check nothing and the test would pass.
    ASSERT_FALSE(built.parameters.empty());
    for (const Parameter& parameter : built.parameters)
      EXPECT_EQ(parameter, (Parameter{table, Text}));
  }
}

}  // namespace
}  // namespace userdesk::mysql
