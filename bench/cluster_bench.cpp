// SPDX-License-Identifier: MIT
// The program's data layer on a private Galera cluster (scripts/cluster; scripts/bench cluster):
//  1. what waiting for the cluster's commits (wsrep_sync_wait) costs when a table of N rows
//     opens, on an idle cluster and while another node keeps writing;
//  2. the time from a node's crash to the next successful post, for a client of a surviving
//     node and for a client of the crashed node that opens again on the next listed node.
//
//   bench_cluster [N] [crashes]     (default 1000000 rows, 3 crashes)
// USERDESK_BENCH_CLUSTER_STRING names every node; USERDESK_BENCH_CLUSTER_SCRIPT is the cluster
// script, which crashes and restarts the last node.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data/mysql/connection.h"
#include "data/mysql/connection_string.h"
#include "data/mysql/error.h"
#include "data/mysql/recordset.h"
#include "support/users_schema.h"

namespace {

using userdesk::mysql::Connection;
using userdesk::mysql::ConnectionString;
using userdesk::mysql::Error;
using userdesk::mysql::Recordset;
using Clock = std::chrono::steady_clock;

const char* required(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) {
    std::fprintf(stderr, "%s is not set; run scripts/bench cluster\n", name);
    std::exit(2);
  }
  return value;
}

std::vector<std::string> nodes() {
  const std::string list =
      ConnectionString::parse(required("USERDESK_BENCH_CLUSTER_STRING")).value("Location").value();
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    out.push_back(list.substr(start, comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

// A connection string for the benchmark database on the given servers, tried in order.
std::string stringFor(const std::string& location, const std::string& database) {
  return "Provider=MySqlProv.3.0;Data Source=" + database +
         ";Integrated Security=\"\";Password=\"\";User ID=root;Location=" + location +
         ";Extended Properties=\"\"";
}

Connection connect(const std::string& location, const std::string& database = "userdesk_bench") {
  Connection connection;
  connection.setConnectionString(stringFor(location, database));
  connection.open();
  return connection;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Makes userdesk_bench.users hold `rows` rows, like the other benchmarks' table; a table that
// already holds that many is kept.
void seed(const std::string& node, std::size_t rows) {
  Connection admin = connect(node, "");
  admin.execute("CREATE DATABASE IF NOT EXISTS userdesk_bench");
  admin.execute("USE userdesk_bench");
  const std::string create = "CREATE TABLE";
  admin.execute(create + " IF NOT EXISTS" + userdesk::test::usersTableDdl().substr(create.size()));
  if (Recordset::openTable(admin, "users").recordCount() == rows) return;
  admin.execute("TRUNCATE TABLE users");
  std::string sql;
  for (std::size_t i = 1; i <= rows; ++i) {
    sql += sql.empty() ? "INSERT INTO users (number, name, password, languages, control) VALUES "
                       : ",";
    const std::string n = std::to_string(i);
    sql += "('A" + std::string(7 - std::min<std::size_t>(7, n.size()), '0') + n + "','name " + n +
           "','pw-" + n + "-x'," + std::to_string(i % 2) + "," + std::to_string((i / 2) % 2) + ")";
    if (i % 5000 == 0 || i == rows) {
      admin.execute(sql);
      sql.clear();
    }
  }
}

// Best of `runs` opens of the table on `connection`.
double bestOpen(Connection& connection, std::size_t rows, int runs) {
  double best = 1e9;
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point start = Clock::now();
    const Recordset opened = Recordset::openTable(connection, "users");
    best = std::min(best, secondsSince(start));
    if (opened.recordCount() != rows) {
      std::fprintf(stderr, "row count mismatch: %zu of %zu\n", opened.recordCount(), rows);
      std::exit(1);
    }
  }
  return best;
}

void measureOpen(const std::vector<std::string>& servers, std::size_t rows) {
  Connection reader = connect(servers.at(1));
  std::printf("%-28s  %14s  %14s  %10s\n", "opening the table", "sync wait 1 s", "sync wait 0 s",
              "cost");
  auto line = [&](const char* what) {
    reader.execute("SET SESSION wsrep_sync_wait = 1");
    const double waiting = bestOpen(reader, rows, 3);
    reader.execute("SET SESSION wsrep_sync_wait = 0");
    const double not_waiting = bestOpen(reader, rows, 3);
    std::printf("%-28s  %14.3f  %14.3f  %9.1f%%\n", what, waiting, not_waiting,
                100.0 * (waiting - not_waiting) / not_waiting);
    std::fflush(stdout);
  };
  line("idle cluster");
  // Another node commits single-row updates as fast as it can meanwhile.
  std::atomic<bool> stop{false};
  std::atomic<long> writes{0};
  std::thread writer([&] {
    Connection other = connect(servers.at(0));
    for (long i = 0; !stop; ++i) {
      other.execute("UPDATE users SET languages = 1 - languages WHERE id = " +
                    std::to_string(1 + (i * 7919) % static_cast<long>(rows)));
      ++writes;
    }
  });
  const Clock::time_point start = Clock::now();
  line("another node writing");
  stop = true;
  writer.join();
  std::printf("  (%.0f writes/s on the other node meanwhile)\n", writes / secondsSince(start));
}

// Posts a new value of one row until a post succeeds; returns the seconds it took.
double postUntilStored(Connection& connection, const std::string& location, Recordset& rows,
                       const std::string& value) {
  const Clock::time_point start = Clock::now();
  while (true) {
    try {
      if (!connection.isOpen()) {
        connection.setConnectionString(stringFor(location, "userdesk_bench"));
        connection.open();
      }
      rows.setValue(1, value);
      rows.update();
      return secondsSince(start);
    } catch (const Error& error) {
      if (secondsSince(start) > 120) {
        std::fprintf(stderr, "no post within 120 s: %s\n", error.what());
        std::exit(1);
      }
    }
  }
}

void measureCrash(const std::vector<std::string>& servers, int crashes) {
  const std::string script = required("USERDESK_BENCH_CLUSTER_SCRIPT");
  const std::string last = std::to_string(servers.size());
  {
    Connection admin = connect(servers.front());
    admin.execute("DROP TABLE IF EXISTS crash_rows");
    admin.execute("CREATE TABLE crash_rows (id INT AUTO_INCREMENT PRIMARY KEY, value INT)");
    admin.execute("INSERT INTO crash_rows (value) VALUES (0), (0)");
  }
  std::string fromLast = servers.back();
  for (std::size_t i = 0; i + 1 < servers.size(); ++i) fromLast += "," + servers[i];

  std::printf("%-8s  %26s  %26s\n", "crash", "survivor's next post s", "crashed node's client s");
  for (int crash = 1; crash <= crashes; ++crash) {
    Connection survivor = connect(servers.front());
    Connection victim = connect(fromLast);
    Recordset survivorRows = Recordset::openTable(survivor, "crash_rows");
    Recordset victimRows = Recordset::openTable(victim, "crash_rows");
    victimRows.moveNext();  // the other row: the two clients never conflict
    if (std::system((script + " kill " + last + " >/dev/null").c_str()) != 0) std::exit(1);
    double survivorSeconds = 0, victimSeconds = 0;
    std::thread other([&] {
      victimSeconds = postUntilStored(victim, fromLast, victimRows, std::to_string(crash));
    });
    survivorSeconds =
        postUntilStored(survivor, servers.front(), survivorRows, std::to_string(crash));
    other.join();
    std::printf("%-8d  %26.2f  %26.2f\n", crash, survivorSeconds, victimSeconds);
    std::fflush(stdout);
    if (std::system((script + " start " + last + " >/dev/null").c_str()) != 0) std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const int crashes = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::vector<std::string> servers = nodes();
  if (servers.size() < 3) {
    std::fprintf(stderr, "a cluster of at least three nodes is needed\n");
    return 2;
  }
  try {
    seed(servers.front(), rows);
    measureOpen(servers, rows);
    std::printf("\n");
    measureCrash(servers, crashes);
  } catch (const Error& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
