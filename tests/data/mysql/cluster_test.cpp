// The data-access layer against a private multi-primary Galera cluster (scripts/cluster), which
// scripts/test starts; skipped when USERDESK_TEST_CLUSTER_PORTS does not name its nodes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <string>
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

std::string stringFor(const std::string& location) {
  return "Provider=MySqlProv.3.0;Data Source=test;Integrated Security=\"\";Password=\"\";"
         "User ID=root;Location=" +
         location + ";Extended Properties=\"\"";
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

  std::vector<std::string> ports;
  std::deque<Connection> connections;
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
  for (int round = 1; round <= 15; ++round) {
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
  Recordset one = Recordset::openTable(node(0), "cluster_rows");
  Recordset two = Recordset::openTable(node(1), "cluster_rows");
  two.setValue(static_cast<std::size_t>(two.columnIndex("a")), "7");
  auto [deleted, updated] = race([&] { one.deleteCurrent(); }, [&] { two.update(); });
  // The delete checks only the key, so it wins either way; the update conflicts or is undone.
  EXPECT_FALSE(deleted.has_value());
  if (updated) EXPECT_EQ(*updated, ErrorKind::Conflict);
  expectEveryNodeHolds({});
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

TEST_F(ClusterTest, ConnectingSkipsAStoppedNode) {
  const char* script = std::getenv("USERDESK_TEST_CLUSTER_SCRIPT");
  if (!script || ports.size() < 3) GTEST_SKIP() << "no cluster script";
  const std::string last = std::to_string(ports.size());
  ASSERT_EQ(std::system((std::string(script) + " stop " + last).c_str()), 0);
  Connection connection;
  connection.setConnectionString(
      stringFor("127.0.0.1:" + ports.back() + ",127.0.0.1:" + ports.front()));
  connection.open();
  Recordset rows = Recordset::openTable(connection, "cluster_rows");
  EXPECT_EQ(rows.recordCount(), 1u);
  EXPECT_EQ(std::system((std::string(script) + " start " + last).c_str()), 0);
}

}  // namespace
}  // namespace userdesk::mysql
