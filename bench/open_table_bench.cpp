// SPDX-License-Identifier: MIT
// Opening a table of N rows: time and peak memory of the recordset, against a plain
// libmariadb mysql_store_result that reads every value of the same query.
//
//   bench_open_table [N...]      (default 10000 100000 1000000)
// The server is the one USERDESK_BENCH_CONNECTION_STRING names (scripts/bench sets it).
// Each measurement runs in a child process of its own, so one cannot inherit the other's heap.

#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/mysql/connection.h"
#include "data/mysql/recordset.h"

namespace {

using userdesk::mysql::Connection;
using userdesk::mysql::Recordset;

std::size_t openRecordset() {
  Connection connection;
  connection.setConnectionString(bench::benchConnectionString());
  connection.open();
  Recordset rows = Recordset::openTable(connection, "users");
  return rows.recordCount();
}

std::size_t openStoreResult() {
  MYSQL* mysql = bench::rawConnect(bench::kDatabase);
  bench::exec(mysql, "SELECT * FROM `users`");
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
    bench::seed(n);
    // Best of three: the first run of each also warms the server's buffer pool.
    double ours = 1e9, theirs = 1e9, oursMiB = 0, theirsMiB = 0;
    for (int run = 0; run < 3; ++run) {
      const bench::Figures a = bench::timeInChild(openRecordset);
      const bench::Figures b = bench::timeInChild(openStoreResult);
      if (a[bench::kRows] != static_cast<double>(n) || b[bench::kRows] != static_cast<double>(n)) {
        std::fprintf(stderr, "row count mismatch: %zu %.0f %.0f\n", n, a[bench::kRows],
                     b[bench::kRows]);
        return 1;
      }
      ours = std::min(ours, a[bench::kSeconds]);
      theirs = std::min(theirs, b[bench::kSeconds]);
      oursMiB = a[bench::kPeakMiB];
      theirsMiB = b[bench::kPeakMiB];
    }
    std::printf("%10zu  %10.3f / %9.1f  %10.3f / %9.1f  %10.2f  %10.2f\n", n, ours, oursMiB, theirs,
                theirsMiB, ours / theirs, oursMiB / theirsMiB);
    std::fflush(stdout);
  }
  return 0;
}
