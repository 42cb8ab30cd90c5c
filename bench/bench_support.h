// SPDX-License-Identifier: MIT
#pragma once

#include <mysql.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>

// What every benchmark shares: the server to use, the seeded table, raw client connections,
// peak memory and measuring in a child process of its own.
namespace bench {

inline const char* const kDatabase = "userdesk_bench";

// USERDESK_BENCH_CONNECTION_STRING (scripts/bench sets it); exits when it is missing.
std::string connectionString();
// The connection string for the bench database, with extra keys appended (";Key=value...").
std::string benchConnectionString(const std::string& extraKeys = "");
std::string socketPath();
// USERDESK_BENCH_PORT, the server's TCP port (scripts/bench sets it); exits when it is missing.
unsigned serverPort();
// Processor time the server process has used so far (user and system), in seconds; the
// server must run on this machine.
double serverCpuSeconds();

struct RawEndpoint {
  std::string host;  // empty: the server's Unix socket
  unsigned port = 0;
  bool compress = false;
};
// A plain libmariadb connection as root; exits on failure.
MYSQL* rawConnect(const char* database, const RawEndpoint& endpoint = {});
void exec(MYSQL* mysql, const std::string& sql);

// Makes userdesk_bench.users hold exactly `rows` rows like a real users table's (Chinese and
// Latin names, 11-digit numbers, base64 passwords: about 50 bytes of text a row); a table
// that already holds them is kept, and other sizes are kept aside (users_N), so a rerun or a
// run over several sizes does not pay for seeding again.
void seed(std::size_t rows);

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
long statusKiB(const char* field);

// Up to eight figures a measurement returns from its child process.
using Figures = std::array<double, 8>;
// Runs `work` in a child process, so no measurement inherits another's heap or caches.
Figures inChild(const std::function<Figures()>& work);

// Time, peak memory growth and rows of `open`, run in a child process.
enum TimedFigure { kSeconds, kPeakMiB, kRows };
Figures timeInChild(const std::function<std::size_t()>& open);

}  // namespace bench
