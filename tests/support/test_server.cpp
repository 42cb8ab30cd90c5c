// SPDX-License-Identifier: MIT
#include "test_server.h"

#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace userdesk::test {

namespace {

// Takes the test server's details from environment variables and throws when one is unset or
// empty. The socket path and the per-database connection strings are both derived from the one
// connection string.
std::string requiredEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value)
    throw std::runtime_error(std::string(name) + " is not set: run the tests with scripts/test");
  return value;
}

}  // namespace

std::string TestServer::connectionString() {
  return requiredEnv("USERDESK_TEST_CONNECTION_STRING");
}

std::string TestServer::connectionString(const std::string& database) {
  // The match stops at the next semicolon: with `database` set to "b", "Data Source=a;X=1" becomes
  // "Data Source=b;X=1".
  return std::regex_replace(connectionString(), std::regex("Data Source=[^;]*"),
                            "Data Source=" + database);
}

std::string TestServer::socket() {
  std::smatch match;
  const std::string text = connectionString();
  if (!std::regex_search(text, match, std::regex("Location=([^;]*)")))
    throw std::runtime_error("no Location in USERDESK_TEST_CONNECTION_STRING");
  // Group 1 is the value without "Location=".
  return match[1];
}

int TestServer::port() {
  return std::stoi(requiredEnv("USERDESK_TEST_PORT"));
}

}  // namespace userdesk::test
