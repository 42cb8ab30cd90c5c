// SPDX-License-Identifier: MIT
#pragma once

// Internal to the data-access layer: the text and the values of every statement the recordset
// runs. Pure functions, no server: a value always travels as a parameter, never inside the text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/mysql/column.h"
#include "data/mysql/parameter.h"

namespace userdesk::mysql {

// One value per column of the table, in column order; std::nullopt is NULL. The parameters of a
// statement built from it point into the same bytes, which must outlive the statement.
using RowValues = std::vector<std::optional<std::string_view>>;

// A statement to prepare: its text, and the value of each placeholder in order.
struct SqlStatement {
  std::string sql;
  std::vector<Parameter> parameters;
};

// `name` as an SQL identifier: in backticks, a backtick inside doubled.
std::string quoteIdentifier(std::string_view name);

// Every row and column of the table, for the plain read of the whole table.
std::string selectAllRows(std::string_view table);

// The one row whose `by` columns hold the values of `row` there (NULL matching NULL), with every
// column in the table's order, each value as the text the plain read gives for it.
SqlStatement selectRow(std::string_view table, const std::vector<Column>& columns,
                       const std::vector<std::size_t>& by, const RowValues& row);

// Stores the `set` columns of a new row, in that order.
SqlStatement insertRow(std::string_view table, const std::vector<Column>& columns,
                       const std::vector<std::size_t>& set, const RowValues& values);

// The same, answered with the stored row as selectRow reads it (INSERT ... RETURNING, MariaDB 10.5
// and later): the values the server filled in come back with the write itself.
SqlStatement insertRowReturning(std::string_view table, const std::vector<Column>& columns,
                                const std::vector<std::size_t>& set, const RowValues& values);

// Writes the `set` columns of the row that was read as `read`, found by its primary key (by every
// value when the table has none); the columns written must still hold what was read, so that a
// change another client made meanwhile is found, not overwritten: the statement then matches no
// row.
SqlStatement updateRow(std::string_view table, const std::vector<Column>& columns,
                       const std::vector<std::size_t>& set, const RowValues& values,
                       const RowValues& read);

// Deletes the row that was read as `read` only while every value is still as read.
SqlStatement deleteRow(std::string_view table, const std::vector<Column>& columns,
                       const RowValues& read);

// --- what the server knows of the table, asked of the current database -----------------------

// The server's estimate of the table's row count, one row with one column.
SqlStatement selectRowEstimate(std::string_view table);
// Names of the columns the server will not write although the result names the base table:
// generated columns, and every column of a view that cannot be updated.
SqlStatement selectReadOnlyColumns(std::string_view table);
// One row naming the table's storage engine when a replicating cluster does not copy it.
SqlStatement selectUnreplicatedEngine(std::string_view table);
// What an open asks before its read, in one statement, as rows of a kind and a value: "estimate"
// with selectRowEstimate's value, "read-only" for each name of selectReadOnlyColumns and, on a
// cluster node, "engine" for selectUnreplicatedEngine's.
SqlStatement selectTableFacts(std::string_view table, bool clusterNode);
// The columns of each unique key: index name and column name, in key order.
SqlStatement selectUniqueKeyColumns(std::string_view table);

}  // namespace userdesk::mysql
