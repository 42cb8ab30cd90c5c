// Opening a table of N rows: time and peak memory of the recordset, against a plain
// libmariadb mysql_store_result that reads every value of the same query.
//
//   bench_open_table [N...]      (default 10000 100000 1000000)
// The server is the one USERDESK_BENCH_CONNECTION_STRING names (scripts/bench sets it).
// Each measurement runs in a child process of its own, so one cannot inherit the other's heap.

#include <mysql.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/mysql/connection.h"
#include "data/mysql/connection_string.h"
#include "data/mysql/recordset.h"

namespace {

using userdesk::mysql::Connection;
using userdesk::mysql::Recordset;

const char* const kDatabase = "userdesk_bench";

std::string connectionString() {
  const char* text = std::getenv("USERDESK_BENCH_CONNECTION_STRING");
  if (!text) {
    std::fprintf(stderr, "USERDESK_BENCH_CONNECTION_STRING is not set; run scripts/bench\n");
    std::exit(2);
  }
  return text;
}

std::string socketPath() {
  return userdesk::mysql::ConnectionString::parse(connectionString())
      .value("Location")
      .value_or("");
}

MYSQL* rawConnect(const char* database) {
  MYSQL* mysql = mysql_init(nullptr);
  mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (!mysql_real_connect(mysql, nullptr, "root", "", database, 0, socketPath().c_str(), 0)) {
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

// N rows of the program's users table, about 43 bytes of field text each.
void seed(std::size_t rows) {
  MYSQL* mysql = rawConnect(nullptr);
  exec(mysql, std::string("CREATE DATABASE IF NOT EXISTS ") + kDatabase);
  exec(mysql, std::string("USE ") + kDatabase);
  exec(mysql, "DROP TABLE IF EXISTS users");
  exec(mysql,
       "CREATE TABLE users (id INT AUTO_INCREMENT PRIMARY KEY, number VARCHAR(31), "
       "name VARCHAR(13), password VARCHAR(31), languages INT, control INT) CHARACTER SET utf8mb4");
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
  mysql_close(mysql);
}

long residentKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0)
      return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  return 0;
}

struct Figures {
  double seconds;
  long peakKiB;  // growth of the peak resident size over the start of the measurement
  std::size_t rows;
};

// Runs `open` in a child process and returns its time and peak memory.
Figures measure(const std::function<std::size_t()>& open) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::exit(2);
  const pid_t child = fork();
  if (child == 0) {
    const long before = residentKiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const std::size_t rows = open();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Figures figures{elapsed.count(), residentKiB("VmHWM:") - before, rows};
    if (write(pipeEnds[1], &figures, sizeof figures) != sizeof figures) _exit(1);
    _exit(0);
  }
  Figures figures{};
  close(pipeEnds[1]);
  if (read(pipeEnds[0], &figures, sizeof figures) != sizeof figures) {
    std::fprintf(stderr, "measurement failed\n");
    std::exit(2);
  }
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  return figures;
}

std::size_t openRecordset() {
  Connection connection;
  std::string text = connectionString();
  text += std::string(";Data Source=") + kDatabase;
  connection.setConnectionString(text);
  connection.open();
  Recordset rows = Recordset::openTable(connection, "users");
  return rows.recordCount();
}

std::size_t openStoreResult() {
  MYSQL* mysql = rawConnect(kDatabase);
  exec(mysql, "SELECT * FROM `users`");
  MYSQL_RES* result = mysql_store_result(mysql);
  std::size_t rows = 0;
  std::size_t bytes = 0;
  const unsigned columns = mysql_num_fields(result);
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    const unsigned long* lengths = mysql_fetch_lengths(result);
    for (unsigned i = 0; i < columns; ++i)
      if (row[i]) bytes += lengths[i];
    ++rows;
  }
  if (bytes == 0 && rows > 0) std::fprintf(stderr, "no values read\n");
  // Kept until measured, as a program holding the result would keep it.
  const std::size_t count = rows;
  mysql_free_result(result);
  mysql_close(mysql);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};

  std::printf("%10s  %22s  %22s  %10s  %10s\n", "rows", "recordset s / MiB", "store_result s / MiB",
              "time ratio", "mem ratio");
  for (std::size_t n : sizes) {
    seed(n);
    // Best of three: the first run of each also warms the server's buffer pool.
    Figures ours{1e9, 0, 0}, theirs{1e9, 0, 0};
    for (int run = 0; run < 3; ++run) {
      const Figures a = measure(openRecordset);
      const Figures b = measure(openStoreResult);
      if (a.rows != n || b.rows != n) {
        std::fprintf(stderr, "row count mismatch: %zu %zu %zu\n", n, a.rows, b.rows);
        return 1;
      }
      if (a.seconds < ours.seconds) ours.seconds = a.seconds;
      if (b.seconds < theirs.seconds) theirs.seconds = b.seconds;
      ours.peakKiB = a.peakKiB;
      theirs.peakKiB = b.peakKiB;
    }
    std::printf("%10zu  %10.3f / %9.1f  %10.3f / %9.1f  %10.2f  %10.2f\n", n, ours.seconds,
                ours.peakKiB / 1024.0, theirs.seconds, theirs.peakKiB / 1024.0,
                ours.seconds / theirs.seconds,
                static_cast<double>(ours.peakKiB) / static_cast<double>(theirs.peakKiB));
    std::fflush(stdout);
  }
  return 0;
}
