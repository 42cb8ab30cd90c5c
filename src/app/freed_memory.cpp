// SPDX-License-Identifier: MIT
#include "app/freed_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace userdesk::app {

namespace {

// The byte released blocks are filled with (new blocks get its complement).
constexpr int kFreedByte = 0xA5;
constexpr const char* kTunables = "glibc.malloc.tcache_count=0:glibc.malloc.perturb=165";
constexpr const char* kRestarted = "USERDESK_FREED_MEMORY_RESTART";

}  // namespace

void wipeFreedMemory(char** argv) {
  mallopt(M_PERTURB, kFreedByte);
#if !defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer its own allocator serves every block and glibc's settings are moot.
  // The second start is told so, whatever the C library made of the tunables: it never starts
  // a third.
  if (std::getenv(kRestarted)) {
    unsetenv(kRestarted);
    return;
  }
  const char* inForce = std::getenv("GLIBC_TUNABLES");
  const std::string before = inForce ? inForce : "";
  if (before.find(kTunables) != std::string::npos) return;
  const std::string tunables = before.empty() ? kTunables : before + ':' + kTunables;
  if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0 || setenv(kRestarted, "1", 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Only a failed start comes back: go on with the released blocks the cache skips unwiped.
  unsetenv(kRestarted);
  if (inForce)
    setenv("GLIBC_TUNABLES", before.c_str(), 1);
  else
    unsetenv("GLIBC_TUNABLES");
#else
  (void)argv;
#endif
}

}  // namespace userdesk::app
