// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/mysql/endpoint.h"
#include "data/mysql/error.h"

namespace userdesk::mysql {
namespace {

// Checks how the text of a location and an optional compression setting together decide whether a
// link is compressed. only turns a location that must name a single server into its Endpoint, and
// compresses judges that endpoint against the setting, throwing a Usage error for a word it does
// not know.
Endpoint only(const std::string& location) {
  const std::vector<Endpoint> endpoints = parseLocations(location);
  EXPECT_EQ(endpoints.size(), 1u);
  return endpoints.front();
}

// Compression pays only on slow links, which the location does not tell, so it is off unless
// asked for; "auto" compresses exactly the links to other machines.
TEST(EndpointTest, CompressionOffByDefaultAndAutoOnlyForServersOnOtherMachines) {
  // No value means the setting was not given, a different input from the empty text tried below;
  // both leave compression off.
  const std::optional<std::string> byDefault;
  const struct {
    const char* location;
    std::optional<std::string> setting;
    bool compressed;
  } cases[] = {
      {"", byDefault, false},  // the default socket
      {"/run/mysqld/mysqld.sock", byDefault, false},
      {"localhost", byDefault, false},
      {"LocalHost:3307", byDefault, false},
      {"127.0.0.1:3306", byDefault, false},
      {"127.1.2.3", byDefault, false},
      {"[::1]:3306", byDefault, false},
      {"db.example.org", byDefault, false},
      {"192.0.2.10:3306", byDefault, false},
      {"[2001:db8::1]", byDefault, false},
      {"db.example.org", "auto", true},
      {"192.0.2.10:3306", "Auto", true},
      {"[2001:db8::1]", "auto", true},
      {"localhost.example.org", "auto", true},
      {"localhost", "AUTO", false},
      {"127.1.2.3", "auto", false},
      {"[::1]:3306", "auto", false},
      {"/run/mysqld/mysqld.sock", "auto", false},
      {"db.example.org", "off", false},
      {"db.example.org", "No", false},
      {"db.example.org", "", false},
      {"localhost", "on", true},
      {"localhost", "1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.location) + " / " + c.setting.value_or("(not set)"));
    EXPECT_EQ(compresses(c.setting, only(c.location)), c.compressed);
  }
}

TEST(EndpointTest, AnUnknownCompressionSettingIsRefused) {
  try {
    compresses(std::string("fast"), only("db.example.org"));
    FAIL() << "accepted";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::Usage);
    // The whole text is compared, so the message has to quote the setting as it was given.
    EXPECT_STREQ(error.what(), "Compression \"fast\" is not one of \"off\", \"on\" or \"auto\"");
  }
}

}  // namespace
}  // namespace userdesk::mysql
