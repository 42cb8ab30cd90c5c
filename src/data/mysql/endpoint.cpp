// SPDX-License-Identifier: MIT
#include "data/mysql/endpoint.h"

#include <charconv>

#include "data/mysql/ascii.h"
#include "data/mysql/error.h"

namespace userdesk::mysql {

namespace {

// Location: "host", "host:port", "[v6-address]", "[v6-address]:port" or the absolute path of a
// Unix socket; empty for the local server's default socket. A port means TCP, even to
// "localhost", which the client library would otherwise reach through the default socket.
Endpoint parseLocation(const std::string& location) {
  Endpoint endpoint;
  if (location.empty()) {
    endpoint.host = "localhost";
    return endpoint;
  }
  // Tested before any search for a colon, so a socket path containing ":" stays whole.
  if (location.front() == '/') {
    endpoint.socket = location;
    return endpoint;
  }
  const auto invalid = [&](const char* what) {
    return Error(ErrorKind::Usage, "Location \"" + location + "\" " + what);
  };
  std::string host = location;
  std::optional<std::string> port;
  if (host.front() == '[') {
    // For "[::1]:3307" the bracket closes at 4, the port is the text from 6 on, "3307", and the
    // host is the 3 characters from 1 on, "::1".
    const std::size_t close = host.find(']');
    if (close == std::string::npos) throw invalid("lacks its closing \"]\"");
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') throw invalid("is not host:port");
      port = host.substr(close + 2);
    }
    host = host.substr(1, close - 1);
  } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
    // The split is at the first colon, so a v6 address needs its brackets: a bare "::1" leaves an
    // empty host and is refused below.
    port = host.substr(colon + 1);
    host.resize(colon);
  }
  if (host.empty()) throw invalid("names no host");
  if (port) {
    // The optional tells "host:", which is refused, from "host", which leaves endpoint.port at 0.
    if (port->empty()) throw invalid("has an empty port");
    auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), endpoint.port);
    // Comparing end with the end of the text refuses trailing characters, as in "3306x"; a number
    // too large for the type comes back as an error.
    if (error != std::errc() || end != port->data() + port->size() || endpoint.port == 0 ||
        endpoint.port > 65535)
      throw invalid("has an invalid port");
  }
  endpoint.host = host;
  return endpoint;
}

}  // namespace

std::vector<Endpoint> parseLocations(const std::string& location) {
  // Only a Location without a comma may be empty; within a list an empty part is an error, so
  // "a,,b" and "a," are refused.
  if (location.find(',') == std::string::npos) return {parseLocation(location)};
  std::vector<Endpoint> endpoints;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = location.find(',', start);
    // At the last part comma is npos, and npos - start is still larger than what remains, so
    // substr takes everything to the end.
    const std::string part = location.substr(start, comma - start);
    if (part.empty())
      throw Error(ErrorKind::Usage, "Location \"" + location + "\" has an empty server");
    endpoints.push_back(parseLocation(part));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return endpoints;
}

bool isOnThisMachine(const Endpoint& endpoint) {
  if (!endpoint.socket.empty()) return true;
  const std::string& host = endpoint.host;
  // The test goes by the text alone, without resolving names; rfind from position 0 matches "127."
  // only as a prefix.
  return equalsIgnoringCase(host, "localhost") || host == "::1" || host.rfind("127.", 0) == 0;
}

bool compresses(const std::optional<std::string>& setting, const Endpoint& endpoint) {
  const std::string value = setting.value_or("off");
  for (const char* on : {"on", "yes", "true", "1"})
    if (equalsIgnoringCase(value, on)) return true;
  for (const char* off : {"off", "no", "false", "0", ""})
    if (equalsIgnoringCase(value, off)) return false;
  // Only "auto" looks at the endpoint, so servers of one list can differ in whether they are
  // compressed.
  if (equalsIgnoringCase(value, "auto")) return !isOnThisMachine(endpoint);
  throw Error(ErrorKind::Usage,
              "Compression \"" + value + "\" is not one of \"off\", \"on\" or \"auto\"");
}

}  // namespace userdesk::mysql
