// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct st_mysql;

namespace userdesk::test {

using SqlValue = std::optional<std::string>;
using SqlRow = std::vector<SqlValue>;

// A second, independent client of the test server on plain libmariadb: sets up tables and
// checks what really reached the database. Throws std::runtime_error with the server's text.
class SqlClient {
 public:
  explicit SqlClient(const std::string& database = "test");
  ~SqlClient();
  SqlClient(const SqlClient&) = delete;
  SqlClient& operator=(const SqlClient&) = delete;

  std::uint64_t exec(const std::string& sql);
  std::vector<SqlRow> rows(const std::string& sql);
  // The first column of the first row.
  SqlValue scalar(const std::string& sql);
  unsigned long threadId() const;
  // Kills, as a second client would with KILL, every session using `database` other than this
  // client's and those in `spare`; only those in `state` when one is given. Returns how many.
  int killSessionsIn(const std::string& database, const std::vector<unsigned long>& spare = {},
                     const std::string& state = "");

 private:
  st_mysql* mysql_;
};

// Creates a fresh database for one test program and drops it at the end.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const std::string& name);
  ~ScratchDatabase();
  const std::string& name() const { return name_; }
  std::string connectionString() const;
  SqlClient& sql() { return *client_; }

 private:
  std::string name_;
  std::unique_ptr<SqlClient> client_;
};

}  // namespace userdesk::test
