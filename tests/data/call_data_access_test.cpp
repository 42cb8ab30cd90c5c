// SPDX-License-Identifier: MIT
#include "data/call_data_access.h"

#include <gtest/gtest.h>

#include <optional>

namespace userdesk::data {

namespace {

TEST(CallDataAccess, PassesTheResultThrough) {
  EXPECT_EQ(callDataAccess([] { return 42; }), 42);
}

// The caller's cleanup sees the layer's error, and the program's error leaves with its trimmed
// description and code.
TEST(CallDataAccess, RaisesTheLayersFailureAsTheProgramsErrorAfterTheCleanup) {
  std::optional<mysql::ErrorKind> seen;
  try {
    callDataAccess([]() -> int { throw mysql::Error(mysql::ErrorKind::Conflict, "Changed.\n", 7); },
                   [&](const mysql::Error& error) { seen = error.kind(); });
    FAIL() << "no error raised";
  } catch (const EOleException& error) {
    EXPECT_EQ(error.message(), "Changed");
    EXPECT_EQ(error.errorCode(), 7u);
  }
  EXPECT_EQ(seen, mysql::ErrorKind::Conflict);
}

TEST(CallDataAccess, LeavesTheProgramsOwnErrorsAlone) {
  bool cleanedUp = false;
  EXPECT_THROW(callDataAccess([] { throw EDatabaseError("ADOTable1: refused"); },
                              [&](const mysql::Error&) { cleanedUp = true; }),
               EDatabaseError);
  EXPECT_FALSE(cleanedUp);
}

}  // namespace

}  // namespace userdesk::data
