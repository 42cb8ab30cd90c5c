// SPDX-License-Identifier: MIT
#include "sql_client.h"

#include <mysql.h>

#include <stdexcept>

#include "test_server.h"

namespace userdesk::test {

namespace {

// Runs SQL for the tests on a direct connection through the server's Unix socket; exec() and
// rows() turn a failed statement into an exception with the SQL and the server's text. scalar()
// and killSessionsIn() build on rows(), which copies the whole result before returning.
// ScratchDatabase recreates its database through a short-lived client, then keeps a second client
// connected to it until the destructor drops it.
[[noreturn]] void fail(MYSQL* mysql, const std::string& what) {
  throw std::runtime_error(what + ": " + mysql_error(mysql));
}

}  // namespace

SqlClient::SqlClient(const std::string& database) : mysql_(mysql_init(nullptr)) {
  mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // An empty name connects without a default database, as needed before one is created. The
  // multi-statement flag lets exec() take several statements separated by semicolons.
  if (!mysql_real_connect(mysql_, nullptr, "root", "",
                          database.empty() ? nullptr : database.c_str(), 0,
                          TestServer::socket().c_str(), CLIENT_MULTI_STATEMENTS)) {
    // The text is copied before mysql_close frees the handle. The handle is closed here because a
    // constructor that throws never reaches its destructor.
    std::string message = mysql_error(mysql_);
    mysql_close(mysql_);
    throw std::runtime_error("test client cannot connect: " + message);
  }
}

SqlClient::~SqlClient() {
  mysql_close(mysql_);
}

// Reads the result of every statement in `sql`, since the connection refuses a new query while
// results are pending. The counts add up: an INSERT of three rows and a DELETE of two return 5.
std::uint64_t SqlClient::exec(const std::string& sql) {
  if (mysql_real_query(mysql_, sql.data(), sql.size())) fail(mysql_, sql);
  std::uint64_t affected = 0;
  do {
    if (MYSQL_RES* result = mysql_store_result(mysql_))
      mysql_free_result(result);
    else
      affected += mysql_affected_rows(mysql_);
  } while (mysql_next_result(mysql_) == 0);
  // The loop ends both when no result is left and when a later statement fails; only the error
  // number tells them apart.
  if (mysql_errno(mysql_)) fail(mysql_, sql);
  return affected;
}

// Takes one statement that yields a result set. A statement without one, such as an UPDATE, ends
// in fail().
std::vector<SqlRow> SqlClient::rows(const std::string& sql) {
  if (mysql_real_query(mysql_, sql.data(), sql.size())) fail(mysql_, sql);
  MYSQL_RES* result = mysql_store_result(mysql_);
  if (!result) fail(mysql_, sql);
  std::vector<SqlRow> out;
  const unsigned columns = mysql_num_fields(result);
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    // The lengths keep values that contain zero bytes whole. A null pointer is SQL NULL and
    // becomes nullopt, distinct from an empty string.
    const unsigned long* lengths = mysql_fetch_lengths(result);
    SqlRow values;
    for (unsigned i = 0; i < columns; ++i)
      values.push_back(row[i] ? SqlValue(std::string(row[i], lengths[i])) : std::nullopt);
    out.push_back(std::move(values));
  }
  mysql_free_result(result);
  return out;
}

// Throws when there is no row, but a NULL in the first column is a valid answer and comes back as
// nullopt.
SqlValue SqlClient::scalar(const std::string& sql) {
  auto result = rows(sql);
  if (result.empty() || result[0].empty()) throw std::runtime_error("no value: " + sql);
  return result[0][0];
}

unsigned long SqlClient::threadId() const {
  return mysql_thread_id(mysql_);
}

int SqlClient::killSessionsIn(const std::string& database, const std::vector<unsigned long>& spare,
                              const std::string& state) {
  std::string sql =
      "SELECT ID FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND "
      "COMMAND <> 'Killed' AND DB = '" +
      database + "'";
  // A `spare` of 7 and 9 adds " AND ID <> 7 AND ID <> 9".
  for (unsigned long id : spare) sql += " AND ID <> " + std::to_string(id);
  if (!state.empty()) sql += " AND STATE = '" + state + "'";
  int killed = 0;
  for (const SqlRow& row : rows(sql)) {
    // A session that ended meanwhile is not an error.
    const std::string kill = "KILL " + row[0].value_or("0");
    if (mysql_real_query(mysql_, kill.data(), kill.size()) == 0) ++killed;
  }
  return killed;
}

ScratchDatabase::ScratchDatabase(const std::string& name) : name_(name) {
  // Dropping first clears what an interrupted run left behind. The lasting client can connect only
  // once the database exists.
  SqlClient admin("");
  admin.exec("DROP DATABASE IF EXISTS `" + name_ + "`");
  admin.exec("CREATE DATABASE `" + name_ + "` CHARACTER SET utf8mb4");
  client_ = std::make_unique<SqlClient>(name_);
}

ScratchDatabase::~ScratchDatabase() {
  // An exception leaving a destructor would end the program, so a failed drop is ignored.
  try {
    client_->exec("DROP DATABASE IF EXISTS `" + name_ + "`");
  } catch (...) {
  }
}

std::string ScratchDatabase::connectionString() const {
  return TestServer::connectionString(name_);
}

}  // namespace userdesk::test
