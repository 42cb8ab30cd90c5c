// SPDX-License-Identifier: MIT
// Opening the table from a server at the far end of a slow link, made by a throttling proxy in
// front of the server's TCP port: 20 ms round trip at 1 Gbit/s, 100 Mbit/s and 10 Mbit/s each
// way.
// Each open is measured with and without the client protocol's compression: the program's
// recordset, and plain mysql_store_result for comparison. Besides the time and the client's
// memory: the bytes the server sent over the link and the processor time the server spent.
//
//   bench_remote_open [N...]      (default 100000 1000000)
// At 10 Mbit/s only the sizes up to 100,000 rows run: a million rows take most of a minute.
// Needs USERDESK_BENCH_CONNECTION_STRING and USERDESK_BENCH_PORT, the server's TCP port
// (scripts/bench sets both); the server must run on this machine.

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

constexpr std::chrono::microseconds kOneWayDelay{10000};
constexpr std::size_t kLargestAtTenMbit = 100000;

enum Figure { Seconds, PeakMiB, Rows, WireMiB, ServerCpu };

using Open = std::size_t (*)(unsigned port, bool compress);

bench::Figures throughProxy(Open open, double bitsPerSecond, bool compress) {
  return bench::inChild([=] {
    bench::ThrottleProxy proxy(bench::serverPort(), bitsPerSecond, kOneWayDelay);
    const double cpuBefore = bench::serverCpuSeconds();
    const long before = bench::statusKiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const std::size_t rows = open(proxy.port(), compress);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    bench::Figures figures{};
    figures[Seconds] = elapsed.count();
    figures[PeakMiB] = static_cast<double>(bench::statusKiB("VmHWM:") - before) / 1024.0;
    figures[Rows] = static_cast<double>(rows);
    figures[WireMiB] = static_cast<double>(proxy.bytesFromServer()) / (1024.0 * 1024.0);
    figures[ServerCpu] = bench::serverCpuSeconds() - cpuBefore;
    return figures;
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

void print(const bench::Figures& f) {
  std::printf(" %7.2f s %4.0f MiB %5.1f MiB %5.2f s", f[Seconds], f[PeakMiB], f[WireMiB],
              f[ServerCpu]);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {100000, 1000000};
  std::printf(
      "Round trip %lld ms; each open: time, client's peak memory growth, bytes from the "
      "server on the link, server's processor time\n",
      static_cast<long long>(2 * kOneWayDelay.count() / 1000));
  std::printf("%6s %10s  %-20s %-36s %-36s\n", "Mbit/s", "rows", "client", " plain", " compressed");
  for (std::size_t n : sizes) {
    bench::seed(n);
    for (const double bitsPerSecond : {1000e6, 100e6, 10e6}) {
      if (bitsPerSecond < 100e6 && n > kLargestAtTenMbit) continue;
      struct Contender {
        const char* name;
        Open open;
      };
      for (const Contender& c : {Contender{"recordset", openRecordset},
                                 Contender{"mysql_store_result", openStoreResult}}) {
        const bench::Figures plain = throughProxy(c.open, bitsPerSecond, false);
        const bench::Figures packed = throughProxy(c.open, bitsPerSecond, true);
        if (plain[Rows] != static_cast<double>(n) || packed[Rows] != static_cast<double>(n)) {
          std::fprintf(stderr, "%s: row count mismatch\n", c.name);
          return 1;
        }
        std::printf("%6.0f %10zu  %-20s", bitsPerSecond / 1e6, n, c.name);
        print(plain);
        print(packed);
        std::printf("\n");
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
