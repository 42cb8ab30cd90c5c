// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace userdesk::test {

// The `users` table's CREATE TABLE statement, read from the sample database's script
// (scripts/schema.sql), so every test and benchmark builds the table the program meets.
const std::string& usersTableDdl();

}  // namespace userdesk::test
