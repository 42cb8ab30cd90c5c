// SPDX-License-Identifier: MIT
#include "bench_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>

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

unsigned serverPort() {
  const char* text = std::getenv("USERDESK_BENCH_PORT");
  if (!text) {
    std::fprintf(stderr, "USERDESK_BENCH_PORT is not set; run scripts/bench\n");
    std::exit(2);
  }
  return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

double serverCpuSeconds() {
  MYSQL* mysql = rawConnect(nullptr);
  exec(mysql, "SELECT @@pid_file");
  MYSQL_RES* result = mysql_store_result(mysql);
  MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
  std::string pidFile = row && row[0] ? row[0] : "";
  if (result) mysql_free_result(result);
  mysql_close(mysql);
  std::ifstream pidText(pidFile);
  long pid = 0;
  pidText >> pid;
  // /proc/PID/stat: the command in parentheses, then fields 3 onwards; utime and stime are
  // fields 14 and 15, in clock ticks.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (pid == 0 || close == std::string::npos) {
    std::fprintf(stderr, "cannot read the server's processor time (pid file %s)\n",
                 pidFile.c_str());
    std::exit(2);
  }
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::stoull(field);
    if (number == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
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

// A number from 0 to 2^32 - 1 drawn for row `seq`, the same on every seeding; draws with
// different salts are independent (MD5, unlike CRC32, whose low bits follow one another).
std::string draw(const char* salt) {
  return "CONV(LEFT(MD5(CONCAT('" + std::string(salt) + "', seq)), 8), 16, 10)";
}

std::string pick(const char* salt, std::initializer_list<const char*> words) {
  std::string sql = "ELT(1 + " + draw(salt) + " % " + std::to_string(words.size());
  for (const char* word : words) sql += std::string(", '") + word + "'";
  return sql + ")";
}

std::string chance(const char* salt, int in) {
  return draw(salt) + " % " + std::to_string(in) + " = 0";
}

std::string passwordSql() {
  return "TO_BASE64(LEFT(UNHEX(SHA2(CONCAT('w', seq), 256)), 9 + " + draw("l") + " % 10))";
}

// The values of row `seq` as the server computes them, varied the way a real users table
// varies: half the names Chinese (a surname and one or two given characters), half Latin
// (first and last name); 11-digit mobile numbers; passwords of 12 to 24 base64 characters
// (random bytes, as a generated password is); the flags at random. Every seeding fills the
// same rows. Text like this compresses to about three fifths of its size, where the rows of
// one pattern with a counter in it compress to a quarter.
std::string rowValuesSql() {
  const auto givenName = [](const char* salt) {
    return pick(salt, {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳",
                       "杰", "娟", "涛", "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华",
                       "志", "豪", "美", "玲", "宏", "婷", "淑", "雅", "建", "家", "宜", "君"});
  };
  const std::string chinese =
      "CONCAT(" + pick("s", {"王", "李", "張", "劉", "陳", "楊", "黃", "趙", "吳", "周", "徐",
                             "孫", "马", "朱", "胡", "郭", "何", "林", "罗", "高", "鄭", "梁",
                             "谢", "宋", "唐", "許", "韩", "邓", "冯", "曹", "蔡", "曾"}) +
      ", " + givenName("g") + ", IF(" + chance("h", 3) + ", '', " + givenName("i") + "))";
  const std::string latin =
      "CONCAT(" +
      pick("f", {"Alice", "Bob",  "Carol", "David", "Eve",    "Frank", "Grace",  "Henry",
                 "Ivy",   "Jack", "Kevin", "Linda", "Mary",   "Nick",  "Olivia", "Peter",
                 "Quinn", "Rose", "Sam",   "Tina",  "Victor", "Wendy", "Amy",    "Leo"}) +
      ", ' ', " +
      pick("l", {"Chen",  "Lin",   "Wang",  "Wu",    "Ho",   "Tsai",  "Kuo",   "Lee",
                 "Chang", "Liu",   "Huang", "Yang",  "Chou", "Hsu",   "Smith", "Brown",
                 "Jones", "Moore", "Clark", "Lewis", "Hall", "Young", "King",  "Green"}) +
      ")";
  return "seq, CONCAT('1', " + pick("p", {"3", "5", "7", "8", "9"}) + ", LPAD(" + draw("n") +
         " % 1000000000, 9, '0')), IF(" + chance("k", 2) + ", " + chinese + ", " + latin + "), " +
         passwordSql() + ", " + chance("a", 2) + ", " + chance("c", 2);
}

// The rows of a table filled by seed() in one go (ids 1..N) with the rows it fills today;
// SIZE_MAX for any other table, and for one seeded with other values by an older benchmark.
std::size_t seededRows(MYSQL* mysql, const std::string& table) {
  const std::string qualified = "userdesk_bench." + table;
  const std::string sql = "SELECT COUNT(*), MAX(id), (SELECT COUNT(*) FROM " + qualified +
                          " JOIN seq_1_to_1 ON id = seq WHERE password = " + passwordSql() +
                          ") FROM " + qualified;
  if (mysql_real_query(mysql, sql.data(), sql.size())) return SIZE_MAX;
  MYSQL_RES* result = mysql_store_result(mysql);
  MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
  std::size_t count = SIZE_MAX;
  if (row && row[0] && row[1] && row[2] && std::strcmp(row[0], row[1]) == 0 &&
      std::strcmp(row[2], "1") == 0)
    count = std::strtoull(row[0], nullptr, 10);
  if (result) mysql_free_result(result);
  return count;
}

std::string keptAside(std::size_t rows) {
  return "users_" + std::to_string(rows);
}

}  // namespace

void seed(std::size_t rows) {
  MYSQL* mysql = rawConnect(nullptr);
  const std::size_t held = seededRows(mysql, "users");
  if (held == rows) {
    mysql_close(mysql);
    return;
  }
  exec(mysql, std::string("CREATE DATABASE IF NOT EXISTS ") + kDatabase);
  exec(mysql, std::string("USE ") + kDatabase);
  // A size seeded earlier is kept aside under a name of its own, so that a run over several
  // sizes renames tables instead of filling ten million rows again.
  if (held != SIZE_MAX && held > 0) {
    exec(mysql, "DROP TABLE IF EXISTS " + keptAside(held));
    exec(mysql, "RENAME TABLE users TO " + keptAside(held));
  }
  exec(mysql, "DROP TABLE IF EXISTS users");
  if (seededRows(mysql, keptAside(rows)) == rows) {
    exec(mysql, "RENAME TABLE " + keptAside(rows) + " TO users");
    mysql_close(mysql);
    return;
  }
  exec(mysql, userdesk::test::usersTableDdl());
  // Filled by the server from a sequence, a million rows per statement.
  constexpr std::size_t kBatch = 1000000;
  const std::string values = rowValuesSql();
  for (std::size_t first = 1; first <= rows; first += kBatch) {
    const std::size_t last = std::min(rows, first + kBatch - 1);
    exec(mysql, "INSERT INTO users (id, number, name, password, languages, control) SELECT " +
                    values + " FROM seq_" + std::to_string(first) + "_to_" + std::to_string(last) +
                    " ORDER BY seq");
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
