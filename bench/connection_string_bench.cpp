// SPDX-License-Identifier: MIT
// How long parsing a connection string takes as it grows: the time per byte should stay flat.
//
//   bench_connection_string [MEGABYTES]      (default 4)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/mysql/connection_string.h"

namespace {

using userdesk::mysql::ConnectionString;

// Parses the text once and takes the time of that single pass. The caller builds the text before
// the clock starts, and Key0 is looked up after it stops, so neither counts.
void measure(const char* what, const std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  const ConnectionString keys = ConnectionString::parse(text);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-24s %9zu bytes %10.3f ms %8.2f ns/byte%s\n", what, text.size(), seconds * 1e3,
              seconds * 1e9 / static_cast<double>(text.size()),
              keys.value("Key0") ? "" : " (no Key0)");
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 4;
  // Sizes double from 1 MiB up to the limit: 4 gives 1, 2 and 4, and 5 gives the same three. An
  // argument of zero, or one that is not a number, measures nothing.
  for (long size = 1; size <= megabytes; size *= 2) {
    const std::size_t bytes = static_cast<std::size_t>(size) << 20;
    measure("separators", "Key0=0" + std::string(bytes, ';'));
    std::string keys;
    // Stops at the first whole entry that reaches the size, so the text can run slightly over; the
    // time per byte divides by its real length.
    for (int i = 0; keys.size() < bytes; ++i)
      keys += "Key" + std::to_string(i) + "=" + std::to_string(i) + ";";
    measure("distinct keys", keys);
    measure("one quoted value", "Key0=\"" + std::string(bytes, 'x') + "\"");
  }
}
