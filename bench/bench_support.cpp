#include "bench_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "data/mysql/connection_string.h"
#include "support/users_schema.h"

namespace bench {

std::string connectionString() {
  const char* text = std::getenv("USERDESK_BENCH_CONNECTION_STRING");
  if (!text) {
    std::fprintf(stderr, "USERDESK_BENCH_CONNECTION_STRING is not set; run scripts/bench\n");
    std::exit(2);
  }
  return text;
}

std::string benchConnectionString(const std::string& extraKeys) {
  return connectionString() + ";Data Source=" + kDatabase + extraKeys;
}

std::string socketPath() {
  return userdesk::mysql::ConnectionString::parse(connectionString())
      .value("Location")
      .value_or("");
}

MYSQL* rawConnect(const char* database, const RawEndpoint& endpoint) {
  MYSQL* mysql = mysql_init(nullptr);
  mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (endpoint.compress) mysql_optionsv(mysql, MYSQL_OPT_COMPRESS, nullptr);
  const std::string socket = socketPath();
  const bool tcp = !endpoint.host.empty();
  if (!mysql_real_connect(mysql, tcp ? endpoint.host.c_str() : nullptr, "root", "", database,
                          endpoint.port, tcp ? nullptr : socket.c_str(), 0)) {
    std::fprintf(stderr, "connect: %s\n", mysql_error(mysql));
    std::exit(2);
  }
  return mysql;
}

void exec(MYSQL* mysql, const std::string& sql) {
  if (mysql_real_query(mysql, sql.data(), sql.size())) {
    std::fprintf(stderr, "%s: %s\n", sql.substr(0, 60).c_str(), mysql_error(mysql));
    std::exit(2);
  }
}

namespace {

std::size_t seededRows(MYSQL* mysql) {
  if (mysql_query(mysql, "SELECT COUNT(*), MAX(id) FROM userdesk_bench.users")) return SIZE_MAX;
  MYSQL_RES* result = mysql_store_result(mysql);
  MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
  std::size_t count = SIZE_MAX;
  // Only a table filled by seed() in one go: ids 1..N.
  if (row && row[0] && row[1] && std::strcmp(row[0], row[1]) == 0)
    count = std::strtoull(row[0], nullptr, 10);
  if (result) mysql_free_result(result);
  return count;
}

}  // namespace

void seed(std::size_t rows) {
  MYSQL* mysql = rawConnect(nullptr);
  if (seededRows(mysql) == rows) {
    mysql_close(mysql);
    return;
  }
  exec(mysql, std::string("CREATE DATABASE IF NOT EXISTS ") + kDatabase);
  exec(mysql, std::string("USE ") + kDatabase);
  exec(mysql, "DROP TABLE IF EXISTS users");
  exec(mysql, userdesk::test::usersTableDdl());
  std::string sql;
  for (std::size_t i = 1; i <= rows; ++i) {
    if (sql.empty())
      sql = "INSERT INTO users (number, name, password, languages, control) VALUES ";
    else
      sql += ",";
    const std::string n = std::to_string(i);
    sql += "('A" + std::string(7 - std::min<std::size_t>(7, n.size()), '0') + n + "','name " + n +
           "','pw-" + n + "-x'," + std::to_string(i % 2) + "," + std::to_string((i / 2) % 2) + ")";
    if (i % 5000 == 0 || i == rows) {
      exec(mysql, sql);
      sql.clear();
    }
  }
  // The estimate of the row count that a reader may show is as fresh as it can be.
  exec(mysql, "ANALYZE TABLE users");
  mysql_free_result(mysql_store_result(mysql));
  mysql_close(mysql);
}

long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0)
      return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  return 0;
}

Figures inChild(const std::function<Figures()>& work) {
  std::fflush(stdout);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::exit(2);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const Figures figures = work();
    if (write(pipeEnds[1], &figures, sizeof figures) != sizeof figures) _exit(1);
    _exit(0);
  }
  close(pipeEnds[1]);
  Figures figures{};
  const bool complete = read(pipeEnds[0], &figures, sizeof figures) == sizeof figures;
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  if (!complete) {
    std::fprintf(stderr, "measurement failed\n");
    std::exit(2);
  }
  return figures;
}

Figures timeInChild(const std::function<std::size_t()>& open) {
  return inChild([&open] {
    const long before = statusKiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const std::size_t rows = open();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Figures figures{};
    figures[kSeconds] = elapsed.count();
    figures[kPeakMiB] = static_cast<double>(statusKiB("VmHWM:") - before) / 1024.0;
    figures[kRows] = static_cast<double>(rows);
    return figures;
  });
}

}  // namespace bench
