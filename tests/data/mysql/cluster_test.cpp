// SPDX-License-Identifier: MIT
// The data-access layer against a private multi-primary Galera cluster (scripts/cluster), which
// scripts/test starts; skipped when USERDESK_TEST_CLUSTER_PORTS does not name its nodes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/mysql/connection.h"
#include "data/mysql/error.h"
#include "data/mysql/recordset.h"

namespace userdesk::mysql {
namespace {

std::vector<std::string> nodePorts() {
  std::vector<std::string> ports;
  const char* list = std::getenv("USERDESK_TEST_CLUSTER_PORTS");
  std::stringstream in(list ? list : "");
  for (std::string port; std::getline(in, port, ',');)
    if (!port.empty()) ports.push_back(port);
  return ports;
}

constexpr std::string_view kNodeNotReady = "The cluster node has lost its quorum";

std::string stringFor(const std::string& location, const std::string& database = "test") {
  return "Provider=MySqlProv.3.0;Data Source=" + database +
         ";Integrated Security=\"\";Password=\"\";User ID=root;Location=" + location +
         ";Extended Properties=\"\"";
}

class ClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ports = nodePorts();
    if (ports.size() < 2) GTEST_SKIP() << "no cluster (USERDESK_TEST_CLUSTER_PORTS)";
    Connection& admin = node(0);
    admin.execute("DROP TABLE IF EXISTS cluster_rows");
    admin.execute(
        "CREATE TABLE cluster_rows (id INT AUTO_INCREMENT PRIMARY KEY, a INT, b INT) "
        "ENGINE=InnoDB");
    admin.execute("INSERT INTO cluster_rows (a, b) VALUES (0, 0)");
  }

  Connection& node(std::size_t index) {
    while (connections.size() <= index) connections.emplace_back();
    Connection& connection = connections[index];
    if (!connection.isOpen()) {
      connection.setConnectionString(stringFor("127.0.0.1:" + ports.at(index)));
      connection.open();
    }
    return connection;
  }

  // Every node's view of the table, as "id:a:b" lines in id order.
  std::vector<std::string> rowsOn(std::size_t index) {
    Recordset rows = Recordset::openTable(node(index), "cluster_rows");
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < rows.recordCount(); ++i) {
      std::string line;
      for (std::size_t c = 0; c < 3; ++c)
        line += std::string(rows.valueAt(i, c).value_or("NULL")) + (c < 2 ? ":" : "");
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  void expectEveryNodeHolds(const std::vector<std::string>& expected) {
    for (std::size_t i = 0; i < ports.size(); ++i) EXPECT_EQ(rowsOn(i), expected) << "node " << i;
  }

  // Every node, starting with `first` and going on in order.
  std::string locationFrom(std::size_t first) const {
    std::string location;
    for (std::size_t i = 0; i < ports.size(); ++i)
      location += (i ? "," : "") + std::string("127.0.0.1:") + ports[(first + i) % ports.size()];
    return location;
  }

  // Runs scripts/cluster with the arguments; returns its exit status.
  int cluster(const std::string& arguments) const {
    return std::system((std::string(script) + " " + arguments + " >/dev/null").c_str());
  }

  // The first value a query returns on a node, run by the cluster script's own client.
  std::string valueOn(std::size_t index, const std::string& sql) const {
    const std::string command = std::string(script) + " sql " + std::to_string(index + 1) +
                                " -N -B -e \"" + sql + "\" 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
      pclose(pipe);
    }
    return out.substr(0, out.find_first_of("\t\n"));
  }

  std::string statusOf(std::size_t index, const std::string& name) const {
    return valueOn(index,
                   "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                   "WHERE VARIABLE_NAME = '" +
                       name + "'");
  }

  // Cuts the node off from the others (or lets it back); true once it is out of (or back in)
  // a cluster with quorum.
  bool isolate(std::size_t index, bool apart) const {
    const std::string value = apart ? "1" : "0";
    if (cluster("sql " + std::to_string(index + 1) +
                " -e \"SET GLOBAL wsrep_provider_options='gmcast.isolate=" + value + "'\"") != 0)
      return false;
    const std::string size = apart ? "1" : std::to_string(ports.size());
    for (int wait = 0; wait < 600; ++wait) {
      if (statusOf(index, "wsrep_ready") == (apart ? "OFF" : "ON") &&
          statusOf(index, "wsrep_cluster_size") == size)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Brings a node back however the test ends, so the next test finds the whole cluster.
  struct RejoinOnExit {
    const ClusterTest& test;
    std::size_t index;
    ~RejoinOnExit() { EXPECT_TRUE(test.isolate(index, false)) << "node did not rejoin"; }
  };
  struct RestartOnExit {
    const ClusterTest& test;
    std::size_t index;
    ~RestartOnExit() { EXPECT_EQ(test.cluster("start " + std::to_string(index + 1)), 0); }
  };

  std::vector<std::string> ports;
  std::deque<Connection> connections;
  const char* script = std::getenv("USERDESK_TEST_CLUSTER_SCRIPT");
};

// Runs two writes at once, one on each of two nodes; returns what each raised (or nothing).
std::pair<std::optional<ErrorKind>, std::optional<ErrorKind>> race(
    std::function<void()> firstWrite, std::function<void()> secondWrite) {
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  auto run = [start](std::function<void()> write) -> std::optional<ErrorKind> {
    start.wait();
    try {
      write();
    } catch (const Error& error) {
      return error.kind();
    }
    return std::nullopt;
  };
  auto a = std::async(std::launch::async, run, std::move(firstWrite));
  auto b = std::async(std::launch::async, run, std::move(secondWrite));
  go.set_value();
  return {a.get(), b.get()};
}

TEST_F(ClusterTest, TwoNodesRacingOnOneRowExactlyOneWins) {
  for (int round = 1; round <= 40; ++round) {
    SCOPED_TRACE(round);
    Recordset one = Recordset::openTable(node(0), "cluster_rows");
    Recordset two = Recordset::openTable(node(1), "cluster_rows");
    const std::size_t a = static_cast<std::size_t>(one.columnIndex("a"));
    const std::string mine = std::to_string(round * 10 + 1);
    const std::string theirs = std::to_string(round * 10 + 2);
    one.setValue(a, mine);
    two.setValue(a, theirs);
    auto [first, second] = race([&] { one.update(); }, [&] { two.update(); });
    ASSERT_NE(first.has_value(), second.has_value()) << "exactly one write must win";
    EXPECT_EQ(first.value_or(*second), ErrorKind::Conflict);
    const std::string winner = first ? theirs : mine;
    const std::string id(one.valueAt(0, 0).value_or(""));
    expectEveryNodeHolds({id + ":" + winner + ":0"});
  }
}

TEST_F(ClusterTest, EditsOfDifferentColumnsOnTwoNodesAreBothStored) {
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE(round);
    Recordset one = Recordset::openTable(node(0), "cluster_rows");
    Recordset two = Recordset::openTable(node(1), "cluster_rows");
    one.setValue(static_cast<std::size_t>(one.columnIndex("a")), std::to_string(round));
    two.setValue(static_cast<std::size_t>(two.columnIndex("b")), std::to_string(round));
    auto [first, second] = race([&] { one.update(); }, [&] { two.update(); });
    EXPECT_FALSE(first.has_value());
    EXPECT_FALSE(second.has_value());
    const std::string id(one.valueAt(0, 0).value_or(""));
    const std::string r = std::to_string(round);
    expectEveryNodeHolds({id + ":" + r + ":" + r});
  }
}

TEST_F(ClusterTest, DeleteAgainstUpdateLeavesOneOutcomeOnEveryNode) {
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE(round);
    if (round > 1) node(0).execute("INSERT INTO cluster_rows (a, b) VALUES (0, 0)");
    Recordset one = Recordset::openTable(node(0), "cluster_rows");
    Recordset two = Recordset::openTable(node(1), "cluster_rows");
    ASSERT_EQ(one.recordCount(), 1u);
    const std::string id(one.valueAt(0, 0).value_or(""));
    two.setValue(static_cast<std::size_t>(two.columnIndex("a")), "7");
    auto [deleted, updated] = race([&] { one.deleteCurrent(); }, [&] { two.update(); });
    if (!deleted) {
      // The row is gone: an update that came second found nothing to change.
      if (updated) {
        EXPECT_EQ(*updated, ErrorKind::Conflict);
      }
      expectEveryNodeHolds({});
    } else {
      // A delete that checks the values read loses to an update that came first.
      EXPECT_EQ(*deleted, ErrorKind::Conflict);
      EXPECT_FALSE(updated.has_value());
      expectEveryNodeHolds({id + ":7:0"});
      node(0).execute("DELETE FROM cluster_rows");
    }
  }
}

TEST_F(ClusterTest, InsertsFromTwoNodesAllArriveWithDistinctIds) {
  Recordset one = Recordset::openTable(node(0), "cluster_rows");
  Recordset two = Recordset::openTable(node(1), "cluster_rows");
  std::set<std::string> ids{std::string(one.valueAt(0, 0).value_or(""))};
  auto addRows = [](Recordset& rows, int from) {
    for (int i = 0; i < 10; ++i) {
      rows.addNew();
      rows.setValue(static_cast<std::size_t>(rows.columnIndex("a")), std::to_string(from + i));
      rows.update();
    }
  };
  auto [first, second] = race([&] { addRows(one, 100); }, [&] { addRows(two, 200); });
  EXPECT_FALSE(first.has_value());
  EXPECT_FALSE(second.has_value());
  // Each new row shows the id the server gave it, whatever its step and order.
  for (Recordset* rows : {&one, &two})
    for (std::size_t i = 1; i < rows->recordCount(); ++i)
      ids.insert(std::string(rows->valueAt(i, 0).value_or("")));
  EXPECT_EQ(ids.size(), 21u);
  const std::vector<std::string> onFirst = rowsOn(0);
  ASSERT_EQ(onFirst.size(), 21u);
  for (const std::string& line : onFirst) EXPECT_EQ(ids.count(line.substr(0, line.find(':'))), 1u);
  expectEveryNodeHolds(onFirst);
}

TEST_F(ClusterTest, ATableThatDoesNotReplicateIsRefusedOnOpen) {
  node(0).execute("DROP TABLE IF EXISTS cluster_local");
  node(0).execute("CREATE TABLE cluster_local (id INT PRIMARY KEY) ENGINE=MyISAM");
  try {
    Recordset::openTable(node(0), "cluster_local");
    ADD_FAILURE() << "opened";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("MyISAM"), std::string::npos) << error.what();
  }
  node(0).execute("DROP TABLE cluster_local");
}

TEST_F(ClusterTest, AStoppedNodeIsSkippedAndAPendingEditIsStoredOnTheNext) {
  if (!script) GTEST_SKIP() << "no cluster script";
  const std::size_t last = ports.size() - 1;
  // Listed first, the last node takes the session; the next listed is the first node.
  Connection connection;
  connection.setConnectionString(stringFor(locationFrom(last)));
  connection.open();
  Recordset rows = Recordset::openTable(connection, "cluster_rows");
  const std::string id(rows.valueAt(0, 0).value_or(""));
  rows.setValue(static_cast<std::size_t>(rows.columnIndex("a")), "7");

  ASSERT_EQ(cluster("stop " + std::to_string(last + 1)), 0);
  const RestartOnExit restart(*this, last);
  // The lost session is opened again on the next node, where the pending edit is stored.
  rows.update();
  EXPECT_TRUE(connection.isOpen());
  EXPECT_FALSE(rows.hasPendingChange());
  for (std::size_t i = 0; i < last; ++i)
    EXPECT_EQ(rowsOn(i), std::vector<std::string>{id + ":7:0"});

  // A new connection that lists the stopped node first moves on as well.
  Connection fresh;
  fresh.setConnectionString(stringFor(locationFrom(last)));
  fresh.open();
  EXPECT_EQ(Recordset::openTable(fresh, "cluster_rows").valueAt(0, 1), "7");
}

TEST_F(ClusterTest, ALostSessionOpensAgainOnTheNextServer) {
  if (!script) GTEST_SKIP() << "no cluster script";
  // Sessions of their own database, so that they can be told from the others.
  const std::string sessions =
      "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = 'information_schema'";
  Connection connection;
  connection.setConnectionString(stringFor(locationFrom(0), "information_schema"));
  connection.open();
  ASSERT_EQ(valueOn(0, sessions), "1");
  valueOn(0,
          "SELECT GROUP_CONCAT(ID) FROM information_schema.PROCESSLIST "
          "WHERE DB = 'information_schema' INTO @ids; EXECUTE IMMEDIATE CONCAT('KILL ', @ids)");
  EXPECT_THROW(connection.execute("DO 1"), Error);
  EXPECT_FALSE(connection.isOpen());
  connection.open();
  EXPECT_EQ(valueOn(0, sessions), "0");
  EXPECT_EQ(valueOn(1, sessions), "1");
}

TEST_F(ClusterTest, ANodeWithoutQuorumGivesAClearErrorAndNoHealthySession) {
  if (!script) GTEST_SKIP() << "no cluster script";
  const std::size_t lone = ports.size() - 1;
  Recordset rows = Recordset::openTable(node(lone), "cluster_rows");
  rows.setValue(static_cast<std::size_t>(rows.columnIndex("a")), "5");

  // Cut off from the others, the node is a minority of one: it keeps accepting logins but
  // refuses statements.
  {
    const RejoinOnExit rejoin(*this, lone);
    ASSERT_TRUE(isolate(lone, true));
    try {
      rows.update();
      ADD_FAILURE() << "posted without quorum";
    } catch (const Error& error) {
      // Opening the session again on the only node listed fails the same way.
      EXPECT_NE(std::string(error.what()).find(kNodeNotReady), std::string::npos) << error.what();
    }
    EXPECT_FALSE(connections[lone].isOpen());
    EXPECT_TRUE(rows.hasPendingChange());

    Connection alone;
    alone.setConnectionString(stringFor("127.0.0.1:" + ports[lone]));
    try {
      alone.open();
      ADD_FAILURE() << "a session on a node without quorum";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()).rfind(kNodeNotReady, 0), 0u) << error.what();
    }
    EXPECT_FALSE(alone.isOpen());

    // Listed before a healthy node, it is passed over.
    Connection listed;
    listed.setConnectionString(stringFor(locationFrom(lone)));
    listed.open();
    EXPECT_EQ(Recordset::openTable(listed, "cluster_rows").valueAt(0, 1), "0");
  }
  expectEveryNodeHolds({std::string(rows.valueAt(0, 0).value_or("")) + ":0:0"});
}

}  // namespace
}  // namespace userdesk::mysql
