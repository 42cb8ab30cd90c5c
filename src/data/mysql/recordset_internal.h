// SPDX-License-Identifier: MIT
// What the recordset's files share and its header keeps out of view: the pending change, the
// running read, and the error for a connection lost under an operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/mysql/connection.h"
#include "data/mysql/error.h"
#include "data/mysql/recordset.h"
#include "data/mysql/result.h"
#include "data/mysql/session.h"

namespace userdesk::mysql {

struct Recordset::Pending {
  explicit Pending(std::size_t columnCount) : values(columnCount), changed(columnCount) {}
  bool isNew = false;
  std::size_t insertAt = SIZE_MAX;
  KeptRow values;
  std::vector<bool> changed;
  std::vector<std::size_t> order;  // columns in the order they were first set
};

// The unbuffered result of the running read. Given up before its end, the rows not read are
// left to the session to skip, a slice at a time from the caller's event loop, rather than
// all at once here.
struct Recordset::Reader {
  Reader(Result result, const Session& session, Connection& connection)
      : result(std::move(result)), sessionId(session.id()), connection(&connection) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    Session* session = connection->currentSession();
    if (session && session->id() == sessionId && !session->isLost()) {
      session->leaveUnread(std::move(result));
    } else {
      // The session closed or was lost under the read: its rows went with the socket.
      result.dropUnread();
    }
  }
  Result result;
  std::uint64_t sessionId;  // the session the rows come over
  Connection* connection;
};

// The error for a connection lost during an operation that cannot go on; `cause` says why.
Error lostConnection(const Error& cause, bool reopened, bool outcomeUnknown, const char* outcome);

}  // namespace userdesk::mysql
