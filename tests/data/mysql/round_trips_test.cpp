// SPDX-License-Identifier: MIT
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "client_faults.h"
#include "data/mysql/connection.h"
#include "data/mysql/recordset.h"
#include "recordset_fixture.h"
#include "support/recording_relay.h"
#include "support/test_server.h"

namespace userdesk::mysql {
namespace {

// Each action counted at a relay in front of the server: one round trip each time the client
// sends after the server last sent. On a link of 50 ms a round trip, each is felt.
class RoundTripsTest : public RecordsetTest {
 protected:
  RoundTripsTest() : RecordsetTest("userdesk_round_trips") {
    db.sql().exec(
        "INSERT INTO users VALUES (1, 'A1', '王小明', 'pw1', 1, 1), (2, 'A2', 'Bob', 'pw2', 0, 0)");
  }

  // A connection through the relay, as the program makes one: its waits go through a hook.
  std::unique_ptr<Connection> relayed() {
    auto through = std::make_unique<Connection>();
    through->setConnectionString(
        "Provider=MySqlProv.3.0;Data Source=" + db.name() +
        ";User ID=root;Password=\"\";Location=127.0.0.1:" + std::to_string(relay.port()));
    through->setWaitHook([](const std::string&) { return true; });
    return through;
  }

  test::RecordingRelay relay{test::TestServer::port()};
};

struct Case {
  const char* action;
  std::uint64_t goal;
  // Runs the counted action on a recordset opened through `connection` (opened by the case
  // itself when `rows` is null).
  std::function<void(Connection& connection, std::unique_ptr<Recordset>& rows)> run;
};

TEST_F(RoundTripsTest, EachActionNeedsNoMoreThanItsGoalOnTheFirstTryOfASession) {
  const Case cases[] = {
      {"open, login exchange included", 4,
       [](Connection& connection, std::unique_ptr<Recordset>& rows) {
         connection.open();
         rows = std::make_unique<Recordset>(Recordset::openTable(connection, "users"));
       }},
      {"post of a changed row", 2,
       [](Connection&, std::unique_ptr<Recordset>& rows) {
         rows->setValue(2, "Robert");
         rows->update();
       }},
      {"insert", 2,
       [](Connection&, std::unique_ptr<Recordset>& rows) {
         rows->addNew();
         rows->setValue(1, "A3");
         rows->setValue(2, "新人");
         rows->update();
         EXPECT_TRUE(rows->value(0).has_value());  // the key the server gave shows
       }},
      {"insert, server without RETURNING", 2,
       [](Connection&, std::unique_ptr<Recordset>& rows) {
         const test::ServerWithoutReturning older;
         rows->addNew();
         rows->setValue(1, "A4");
         rows->update();
         EXPECT_TRUE(rows->value(0).has_value());
       }},
      {"delete", 1, [](Connection&, std::unique_ptr<Recordset>& rows) { rows->deleteCurrent(); }},
      {"refresh", 2, [](Connection&, std::unique_ptr<Recordset>& rows) { rows->requery(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    std::unique_ptr<Connection> through = relayed();
    std::unique_ptr<Recordset> rows;
    if (std::string(c.action).rfind("open", 0) != 0) {
      through->open();
      rows = std::make_unique<Recordset>(Recordset::openTable(*through, "users"));
      rows->moveLast();
    }
    const std::uint64_t before = relay.roundTrips();
    c.run(*through, rows);
    const std::uint64_t taken = relay.roundTrips() - before;
    std::printf("%-32s %llu round trips (goal %llu)\n", c.action,
                static_cast<unsigned long long>(taken), static_cast<unsigned long long>(c.goal));
    EXPECT_LE(taken, c.goal);
  }
  // What the actions wrote is what the server holds.
  const auto held = stored();
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[0], row({"1", "A1", "王小明", "pw1", "1", "1"}));
  EXPECT_EQ(held[1], row({"2", "A2", "Robert", "pw2", "0", "0"}));
  EXPECT_EQ(held[2], row({"3", "A3", "新人", {}, {}, {}}));  // the last, A4, was deleted
}

}  // namespace
}  // namespace userdesk::mysql
