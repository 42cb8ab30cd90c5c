// SPDX-License-Identifier: MIT
// Opening the table from a server at the far end of a slow link: 100 Mbit/s each way and
// 20 ms round trip, made by a throttling proxy in front of the server's TCP port. Each open is
// measured with and without the client protocol's compression: the program's recordset, and
// plain mysql_store_result for comparison.
//
//   bench_remote_open [N...]      (default 100000 1000000)
// Needs USERDESK_BENCH_CONNECTION_STRING and USERDESK_BENCH_PORT, the server's TCP port
// (scripts/bench sets both).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/mysql/connection.h"
#include "data/mysql/recordset.h"
#include "throttle_proxy.h"

namespace {

constexpr double kBitsPerSecond = 100e6;
constexpr std::chrono::microseconds kOneWayDelay{10000};

unsigned serverPort() {
  const char* text = std::getenv("USERDESK_BENCH_PORT");
  if (!text) {
    std::fprintf(stderr, "USERDESK_BENCH_PORT is not set; run scripts/bench\n");
    std::exit(2);
  }
  return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

bench::Figures throughProxy(std::size_t (*open)(unsigned port, bool compress), bool compress) {
  return bench::timeInChild([open, compress] {
    bench::ThrottleProxy proxy(serverPort(), kBitsPerSecond, kOneWayDelay);
    return open(proxy.port(), compress);
  });
}

std::size_t openRecordset(unsigned port, bool compress) {
  userdesk::mysql::Connection connection;
  connection.setConnectionString("Provider=MySqlProv.3.0;User ID=root;Password=\"\";Data Source=" +
                                 std::string(bench::kDatabase) +
                                 ";Location=127.0.0.1:" + std::to_string(port) +
                                 ";Compression=" + (compress ? "on" : "off"));
  connection.open();
  return userdesk::mysql::Recordset::openTable(connection, "users").recordCount();
}

std::size_t openStoreResult(unsigned port, bool compress) {
  MYSQL* mysql = bench::rawConnect(bench::kDatabase, {"127.0.0.1", port, compress});
  bench::exec(mysql, "SELECT * FROM `users`");
  MYSQL_RES* result = mysql_store_result(mysql);
  const std::size_t rows = mysql_num_rows(result);
  mysql_free_result(result);
  mysql_close(mysql);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {100000, 1000000};
  std::printf("Link: %.0f Mbit/s, %lld ms round trip\n", kBitsPerSecond / 1e6,
              static_cast<long long>(2 * kOneWayDelay.count() / 1000));
  std::printf("%10s  %-20s %14s %14s\n", "rows", "client", "plain", "compressed");
  for (std::size_t n : sizes) {
    bench::seed(n);
    struct Contender {
      const char* name;
      std::size_t (*open)(unsigned, bool);
    };
    for (const Contender& c : {Contender{"recordset", openRecordset},
                               Contender{"mysql_store_result", openStoreResult}}) {
      const bench::Figures plain = throughProxy(c.open, false);
      const bench::Figures packed = throughProxy(c.open, true);
      if (plain[bench::kRows] != static_cast<double>(n) ||
          packed[bench::kRows] != static_cast<double>(n)) {
        std::fprintf(stderr, "%s: row count mismatch\n", c.name);
        return 1;
      }
      std::printf("%10zu  %-20s %8.2f s %4.0f MiB %8.2f s %4.0f MiB\n", n, c.name,
                  plain[bench::kSeconds], plain[bench::kPeakMiB], packed[bench::kSeconds],
                  packed[bench::kPeakMiB]);
      std::fflush(stdout);
    }
  }
  return 0;
}
