// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <thread>

namespace userdesk::test {

// A listener on 127.0.0.1 that plays the start of a MySQL login the way a hostile or outdated
// server would, and records every byte the client sends. Serves one connection.
class HostileServer {
 public:
  enum class Play {
    NoTls,              // an ordinary handshake that offers no TLS; accepts the login
    ClearTextMethod,    // asks for the password in clear from the start
    SwitchToClearText,  // takes the first answer, then switches to the clear-text method
    SwitchToDialog,     // takes the first answer, then switches to the dialog method
  };

  explicit HostileServer(Play play);
  ~HostileServer();
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  int port() const { return port_; }
  // Everything the client sent, once the client has closed the connection (or after 10 s).
  std::string received();

 private:
  void serve();

  Play play_;
  int listener_ = -1;
  int port_ = 0;
  std::string received_;
  std::thread thread_;
};

}  // namespace userdesk::test
