// SPDX-License-Identifier: MIT
#pragma once

// Test-only: makes one libmariadb call of the data-access layer fail on demand, as the library
// itself reports such a failure (the call returns its failure value, the handle carries the
// error), so paths a real server cannot be made to take are tested against one.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "data/mysql/client_api.h"

namespace userdesk::test {

using mysql::ClientApi;
using mysql::kLibmariadb;

// FetchRow reads a streamed result set, StatementFetch the result of a prepared statement;
// ExecuteDirect prepares and executes in one.
enum class FailingCall {
  Init,
  Option,
  BindParam,
  Execute,
  ExecuteDirect,
  FetchRow,
  StatementFetch
};

// While it lives, the nth call (counted from 1 from its creation) of one function fails once
// with `code` and `text`; every other call reaches the library. One at a time.
class ClientFault {
 public:
  ClientFault(FailingCall call, int nth, unsigned code, std::string text) {
    state() = {nth, code, std::move(text), false};
    ClientApi& api = mysql::detail::clientApiInUse;
    switch (call) {
      case FailingCall::Init:
        api.init = [](MYSQL* mysql) { return due() ? nullptr : kLibmariadb.init(mysql); };
        break;
      case FailingCall::Option:
        api.optionsv = &failingOption;
        break;
      case FailingCall::BindParam:
        api.stmtBindParam = [](MYSQL_STMT* statement, MYSQL_BIND* binds) -> my_bool {
          return due() ? fail(statement) : kLibmariadb.stmtBindParam(statement, binds);
        };
        break;
      case FailingCall::Execute:
        api.stmtExecute = [](MYSQL_STMT* statement) {
          return due() ? fail(statement) : kLibmariadb.stmtExecute(statement);
        };
        break;
      case FailingCall::ExecuteDirect:
        api.stmtExecuteDirect = [](MYSQL_STMT* statement, const char* sql, std::size_t length) {
          return due() ? fail(statement) : kLibmariadb.stmtExecuteDirect(statement, sql, length);
        };
        break;
      case FailingCall::StatementFetch:
        api.stmtFetch = [](MYSQL_STMT* statement) {
          return due() ? fail(statement) : kLibmariadb.stmtFetch(statement);
        };
        break;
      case FailingCall::FetchRow:
        api.fetchRow = [](MYSQL_RES* result) -> MYSQL_ROW {
          if (!due()) return kLibmariadb.fetchRow(result);
          fail(result->handle);
          return nullptr;
        };
        // A session that waits without holding the caller up fetches through these.
        api.fetchRowStart = [](MYSQL_ROW* row, MYSQL_RES* result) {
          if (!due()) return kLibmariadb.fetchRowStart(row, result);
          fail(result->handle);
          *row = nullptr;
          return 0;
        };
        break;
    }
  }
  ~ClientFault() { mysql::detail::clientApiInUse = kLibmariadb; }
  ClientFault(const ClientFault&) = delete;
  ClientFault& operator=(const ClientFault&) = delete;

  bool hasFired() const { return state().fired; }

 private:
  struct State {
    int callsLeft = 0;
    unsigned code = 0;
    std::string text;
    bool fired = false;
  };

  static State& state() {
    static State current;
    return current;
  }

  static bool due() {
    State& s = state();
    if (s.fired || --s.callsLeft > 0) return false;
    s.fired = true;
    return true;
  }

  static int fail(MYSQL* mysql) {
    mysql->net.last_errno = state().code;
    std::snprintf(mysql->net.sqlstate, sizeof mysql->net.sqlstate, "HY000");
    std::snprintf(mysql->net.last_error, sizeof mysql->net.last_error, "%s", state().text.c_str());
    return 1;
  }

  static int fail(MYSQL_STMT* statement) {
    statement->last_errno = state().code;
    std::snprintf(statement->sqlstate, sizeof statement->sqlstate, "HY000");
    std::snprintf(statement->last_error, sizeof statement->last_error, "%s", state().text.c_str());
    return 1;
  }

  // The layer passes every option's value as one pointer.
  static int failingOption(MYSQL* mysql, enum mysql_option option, ...) {
    va_list arguments;
    va_start(arguments, option);
    const void* value = va_arg(arguments, const void*);
    va_end(arguments);
    return due() ? fail(mysql) : kLibmariadb.optionsv(mysql, option, value);
  }
};

// While it lives, the server reports itself as MariaDB 10.4, which cannot answer an INSERT with
// the stored row (RETURNING): the paths for such a server run against the test server.
class ServerWithoutReturning {
 public:
  ServerWithoutReturning() {
    mysql::detail::clientApiInUse.serverVersion = [](MYSQL*) -> unsigned long { return 100406; };
  }
  ~ServerWithoutReturning() { mysql::detail::clientApiInUse = kLibmariadb; }
  ServerWithoutReturning(const ServerWithoutReturning&) = delete;
  ServerWithoutReturning& operator=(const ServerWithoutReturning&) = delete;
};

}  // namespace userdesk::test
