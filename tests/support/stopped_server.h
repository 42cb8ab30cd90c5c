// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>
#include <csignal>

#include <filesystem>
#include <fstream>

#include "support/test_server.h"

namespace userdesk::test {

// Stops the test server for its scope (SIGSTOP), as a machine that no longer answers would.
// Every other test on the server waits meanwhile: such tests must not run beside others.
class StoppedServer {
 public:
  StoppedServer() : pid_(serverPid()) {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
  }
  ~StoppedServer() { resume(); }
  StoppedServer(const StoppedServer&) = delete;
  StoppedServer& operator=(const StoppedServer&) = delete;
  void resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
    pid_ = 0;
  }

 private:
  static pid_t serverPid() {
    std::ifstream file(std::filesystem::path(TestServer::socket()).parent_path() / "mysqld.pid");
    pid_t pid = 0;
    file >> pid;
    return pid;
  }
  pid_t pid_;
};

}  // namespace userdesk::test
