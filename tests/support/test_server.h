// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace userdesk::test {

// The private test server that scripts/test starts, as the environment describes it.
struct TestServer {
  // USERDESK_TEST_CONNECTION_STRING: the program's connection string for the server.
  static std::string connectionString();
  // The connection string with Data Source replaced.
  static std::string connectionString(const std::string& database);
  // The Unix socket of the server (the string's Location) and its TCP port on 127.0.0.1.
  static std::string socket();
  static int port();
};

}  // namespace userdesk::test
