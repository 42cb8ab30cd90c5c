// SPDX-License-Identifier: MIT
#pragma once

// Internal to the data-access layer: the servers a connection string's Location names.

#include <optional>
#include <string>
#include <vector>

namespace userdesk::mysql {

// One server of Location: a host and port, or a Unix socket.
struct Endpoint {
  std::string host;
  unsigned port = 0;
  std::string socket;
};

// The servers of Location in the order they are tried: "host", "host:port", "[v6-address]",
// "[v6-address]:port" or the absolute path of a Unix socket, separated by ","; empty for the
// local server's default socket. Throws Error(Usage) naming what is wrong.
std::vector<Endpoint> parseLocations(const std::string& location);

// A Unix socket, "localhost" or a loopback address: the server shares this machine.
bool isOnThisMachine(const Endpoint& endpoint);

// Whether the client protocol is compressed, by the Compression setting: "off" (the default),
// "on", or "auto" for compressed exactly when the server is not on this machine. Rows of real
// names, numbers and passwords shrink only to about 64 %, and the server's compressing costs it
// five to seven times the processor time of the read: that pays on a link of 10 Mbit/s (a third
// less time), barely or not at all at 100 Mbit/s, and makes a 1 Gbit/s link two to three times
// as slow. A link's speed is not known before the rows cross it, so compression is only on
// when asked for. Throws Error(Usage) for a setting it does not know.
bool compresses(const std::optional<std::string>& setting, const Endpoint& endpoint);

}  // namespace userdesk::mysql
