// SPDX-License-Identifier: MIT
#pragma once

namespace userdesk::app {

// Makes the C allocator overwrite every block it is given back, for the life of the process, so
// that a secret a library frees without wiping it (the client library's copy of a refused
// password) does not stay readable in the heap. glibc's M_PERTURB fills released blocks, but a
// small block first goes to the thread's cache, which it skips; the cache can only be turned
// off by the GLIBC_TUNABLES the process starts with. So, unless they are in force already, the
// program starts itself again once with them (same process, arguments and environment
// otherwise). Call first thing in main, before any thread or library starts.
void wipeFreedMemory(char** argv);

}  // namespace userdesk::app
