// SPDX-License-Identifier: MIT
#include "support/users_schema.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace userdesk::test {
namespace {

// Cuts the `users` statement out of the script that USERDESK_SCHEMA_FILE names at compile time,
// and keeps it for later callers.
std::string readUsersTableDdl() {
  std::ifstream file(USERDESK_SCHEMA_FILE);
  if (!file) throw std::runtime_error("cannot read " USERDESK_SCHEMA_FILE);
  std::stringstream text;
  text << file.rdbuf();
  const std::string script = text.str();
  const std::size_t begin = script.find("CREATE TABLE `users`");
  // The first semicolon ends the statement and is left out, so none may stand inside it, even in a
  // column comment.
  const std::size_t end = script.find(';', begin);
  if (begin == std::string::npos || end == std::string::npos)
    throw std::runtime_error("no CREATE TABLE `users` in " USERDESK_SCHEMA_FILE);
  return script.substr(begin, end - begin);
}

}  // namespace

const std::string& usersTableDdl() {
  // Read once, on the first call; if that throws, the next call tries again.
  static const std::string ddl = readUsersTableDdl();
  return ddl;
}

}  // namespace userdesk::test
