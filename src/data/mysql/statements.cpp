// SPDX-License-Identifier: MIT
#include "data/mysql/statements.h"

#include <algorithm>

namespace userdesk::mysql {

namespace {

// Floating-point columns are compared by their text: the text the server sent is rounded, so
// comparing it as a number would never find the row again.
bool comparesAsText(const Column& column) {
  return column.type == ColumnType::Float || column.type == ColumnType::Double;
}

std::string comparedExpression(const Column& column) {
  const std::string name = quoteIdentifier(column.name);
  return comparesAsText(column) ? "CONCAT(" + name + ")" : name;
}

// An expression giving, byte for byte, the value this client reads for the column (the session
// speaks utf8mb4), so that comparing it with a value read earlier, sent as bytes, matches that
// value only: not one that differs in letter case, accents or trailing blanks, which the
// column's collation would take as equal, nor one the column's type compares by another form.
std::string exactExpression(const Column& column) {
  const std::string name = quoteIdentifier(column.name);
  if (isCharacterType(column.type)) return "CAST(CONVERT(" + name + " USING utf8mb4) AS BINARY)";
  switch (column.type) {
    case ColumnType::Float:
    case ColumnType::Double:
      return "CAST(CONCAT(" + name + ") AS BINARY)";
    case ColumnType::Bit:
    case ColumnType::Binary:
    case ColumnType::VarBinary:
    case ColumnType::TinyBlob:
    case ColumnType::Blob:
    case ColumnType::MediumBlob:
    case ColumnType::LongBlob:
    case ColumnType::Geometry:
      return "CAST(" + name + " AS BINARY)";
    default:
      return name;  // numbers, dates and times: compared by value, which is exact
  }
}

// An expression selecting the column's value as the text a plain query sends for it. A prepared
// statement sends numbers, dates and times in binary form, which the client library would turn
// into text of its own making; CONCAT makes the server write the text, as a plain query does.
std::string selectedExpression(const Column& column) {
  const std::string name = quoteIdentifier(column.name);
  switch (column.type) {
    case ColumnType::TinyInt:
    case ColumnType::SmallInt:
    case ColumnType::MediumInt:
    case ColumnType::Int:
    case ColumnType::BigInt:
    case ColumnType::Float:
    case ColumnType::Double:
    case ColumnType::Year:
    case ColumnType::Date:
    case ColumnType::Time:
    case ColumnType::DateTime:
    case ColumnType::Timestamp:
      return "CONCAT(" + name + ")";
    default:
      return name;
  }
}

// A value to store in or compare with a column: character columns take text, which the server
// converts into the column's character set; every other column takes the bytes as they were
// read or typed.
Parameter valueFor(const Column& column, std::optional<std::string_view> value) {
  return {value, isCharacterType(column.type) ? Parameter::Kind::Text : Parameter::Kind::Bytes};
}

Parameter text(std::string_view value) {
  return {value, Parameter::Kind::Text};
}

// The condition that finds the row read as `read`: by its primary key, or by every value the
// server can write when the table has none; `alsoCheck` columns must still hold what was read.
std::string whereRead(const std::vector<Column>& columns, const RowValues& read,
                      const std::vector<bool>& alsoCheck, std::vector<Parameter>& parameters) {
  const bool hasKey =
      std::any_of(columns.begin(), columns.end(), [](const Column& c) { return c.primaryKey; });
  std::string where;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& column = columns[i];
    const bool compared = hasKey ? column.primaryKey || alsoCheck[i] : column.updatable;
    if (!compared) continue;
    if (!where.empty()) where += " AND ";
    const std::string name = quoteIdentifier(column.name);
    const std::string exact = exactExpression(column);
    if (column.primaryKey) {
      // The plain comparison lets the server use the key's index; the exact one rules out a
      // key that is only equal under the column's collation.
      where += name + " = ?";
      parameters.push_back(valueFor(column, read[i]));
      if (exact == name) continue;
      where += " AND " + exact + " = ?";
    } else {
      // <=> so that a NULL read matches a NULL still there: = would match nothing.
      where += exact + " <=> ?";
    }
    parameters.push_back({read[i], Parameter::Kind::Bytes});
  }
  return where;
}

}  // namespace

std::string quoteIdentifier(std::string_view name) {
  std::string out = "`";
  for (char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  out += '`';
  return out;
}

std::string selectAllRows(std::string_view table) {
  return "SELECT * FROM " + quoteIdentifier(table);
}

namespace {

// Every column in the table's order, each as the text the plain read gives for it.
std::string selectedList(const std::vector<Column>& columns) {
  std::string list;
  for (const Column& column : columns) {
    if (!list.empty()) list += ", ";
    list += selectedExpression(column);
  }
  return list;
}

}  // namespace

SqlStatement selectRow(std::string_view table, const std::vector<Column>& columns,
                       const std::vector<std::size_t>& by, const RowValues& row) {
  SqlStatement statement;
  const std::string list = selectedList(columns);
  std::string where;
  for (std::size_t i : by) {
    if (!where.empty()) where += " AND ";
    where += comparedExpression(columns[i]);
    if (row[i]) {
      where += " = ?";
      statement.parameters.push_back(valueFor(columns[i], row[i]));
    } else {
      where += " IS NULL";
    }
  }
  statement.sql =
      "SELECT " + list + " FROM " + quoteIdentifier(table) + " WHERE " + where + " LIMIT 1";
  return statement;
}

SqlStatement insertRow(std::string_view table, const std::vector<Column>& columns,
                       const std::vector<std::size_t>& set, const RowValues& values) {
  SqlStatement statement;
  std::string names;
  std::string placeholders;
  for (std::size_t i : set) {
    if (!names.empty()) {
      names += ", ";
      placeholders += ", ";
    }
    names += quoteIdentifier(columns[i].name);
    placeholders += "?";
    statement.parameters.push_back(valueFor(columns[i], values[i]));
  }
  statement.sql =
      "INSERT INTO " + quoteIdentifier(table) + " (" + names + ") VALUES (" + placeholders + ")";
  return statement;
}

SqlStatement insertRowReturning(std::string_view table, const std::vector<Column>& columns,
                                const std::vector<std::size_t>& set, const RowValues& values) {
  SqlStatement statement = insertRow(table, columns, set, values);
  statement.sql += " RETURNING " + selectedList(columns);
  return statement;
}

SqlStatement updateRow(std::string_view table, const std::vector<Column>& columns,
                       const std::vector<std::size_t>& set, const RowValues& values,
                       const RowValues& read) {
  SqlStatement statement;
  std::string assignments;
  std::vector<bool> written(columns.size());
  for (std::size_t i : set) {
    if (!assignments.empty()) assignments += ", ";
    assignments += quoteIdentifier(columns[i].name) + " = ?";
    statement.parameters.push_back(valueFor(columns[i], values[i]));
    written[i] = true;
  }
  const std::string where = whereRead(columns, read, written, statement.parameters);
  statement.sql =
      "UPDATE " + quoteIdentifier(table) + " SET " + assignments + " WHERE " + where + " LIMIT 1";
  return statement;
}

SqlStatement deleteRow(std::string_view table, const std::vector<Column>& columns,
                       const RowValues& read) {
  SqlStatement statement;
  std::vector<bool> checked(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) checked[i] = columns[i].updatable;
  const std::string where = whereRead(columns, read, checked, statement.parameters);
  statement.sql = "DELETE FROM " + quoteIdentifier(table) + " WHERE " + where + " LIMIT 1";
  return statement;
}

SqlStatement selectRowEstimate(std::string_view table) {
  return {
      "SELECT TABLE_ROWS FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
      "TABLE_NAME = ?",
      {text(table)}};
}

// Both lookups name the schema and the table, so the server opens this one table's definition;
// joined on columns instead, it opens every view of every schema (a tenth of a second with the
// sys schema's hundred views, a stall before the first rows show).
SqlStatement selectReadOnlyColumns(std::string_view table) {
  return {
      "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
      "TABLE_NAME = ? AND (IS_GENERATED <> 'NEVER' OR EXISTS (SELECT 1 FROM "
      "information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND "
      "IS_UPDATABLE = 'NO'))",
      {text(table), text(table)}};
}

SqlStatement selectUnreplicatedEngine(std::string_view table) {
  return {
      "SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
      "TABLE_NAME = ? AND ENGINE <> 'InnoDB' "
      "AND NOT (ENGINE = 'MyISAM' AND FIND_IN_SET('REPLICATE_MYISAM', @@GLOBAL.wsrep_mode)) "
      "AND NOT (ENGINE = 'Aria' AND FIND_IN_SET('REPLICATE_ARIA', @@GLOBAL.wsrep_mode))",
      {text(table)}};
}

SqlStatement selectTableFacts(std::string_view table, bool clusterNode) {
  // Each part's first column named by the kind of fact it gives.
  const auto part = [](const char* kind, SqlStatement statement, SqlStatement& into) {
    if (!into.sql.empty()) into.sql += " UNION ALL ";
    into.sql += "SELECT '" + std::string(kind) + "', " + statement.sql.substr(7);
    for (Parameter& parameter : statement.parameters) into.parameters.push_back(parameter);
  };
  SqlStatement facts;
  if (clusterNode) part("engine", selectUnreplicatedEngine(table), facts);
  part("estimate", selectRowEstimate(table), facts);
  part("read-only", selectReadOnlyColumns(table), facts);
  return facts;
}

SqlStatement selectUniqueKeyColumns(std::string_view table) {
  return {
      "SELECT INDEX_NAME, COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
      "DATABASE() AND TABLE_NAME = ? AND NON_UNIQUE = 0 ORDER BY INDEX_NAME, SEQ_IN_INDEX",
      {text(table)}};
}

}  // namespace userdesk::mysql
