// SPDX-License-Identifier: MIT
#pragma once

// Internal to the data-access layer: the owner of one result set.

#include <string>
#include <vector>

#include "data/mysql/client_api.h"
#include "data/mysql/column.h"
#include "data/mysql/error.h"

namespace userdesk::mysql {

class Session;

// Owns one MYSQL_RES; move-only, so the set is freed exactly once. Freeing an unbuffered set
// that was not read to its end makes the library skip the rest of it, so the session can run
// the next statement.
class Result {
 public:
  Result() noexcept = default;
  Result(MYSQL_RES* result, Session& session) noexcept : result_(result), session_(&session) {}
  ~Result();
  Result(Result&& other) noexcept;
  Result& operator=(Result&& other) noexcept;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  // False for a statement that returned no result set.
  explicit operator bool() const noexcept { return result_ != nullptr; }

  std::vector<Column> columns() const;
  // The next row, or null once the rows end or the read fails (failed() tells which).
  MYSQL_ROW fetchRow() const noexcept { return clientApi().fetchRow(result_); }
  // The same for an unbuffered set, waiting for rows on their way as Session::fetchRow does.
  MYSQL_ROW fetchRow(const std::string& what) const;
  // The byte lengths of the values of the row fetchRow() returned last.
  const unsigned long* lengths() const noexcept { return clientApi().fetchLengths(result_); }
  // After fetchRow() returned null: whether the read failed rather than ended.
  bool failed() const noexcept;
  // The error of the failed read (marks the session lost when the connection went).
  Error error() const;
  // Whether every row of the set has been read.
  bool atEnd() const noexcept { return clientApi().eof(result_); }
  // Frees the set without reading the rows still to come, for a session that is closing or
  // has closed: they go with its socket.
  void dropUnread() noexcept;

 private:
  friend class Session;  // skips the rows of a set left unread in steps of its own
  MYSQL_RES* result_ = nullptr;
  Session* session_ = nullptr;
};

}  // namespace userdesk::mysql
