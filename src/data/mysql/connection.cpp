#include "data/mysql/connection.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "data/mysql/ascii.h"
#include "data/mysql/connection_string.h"
#include "data/mysql/error.h"
#include "data/mysql/session.h"

namespace userdesk::mysql {

namespace {

// Overwrites a secret before its memory is released.
void wipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

void wipe(std::optional<std::string>& secret) {
  if (secret) wipe(*secret);
}

struct Endpoint {
  std::string host;
  unsigned port = 0;
  std::string socket;
};

// Location: "host", "host:port", "[v6-address]:port" or the absolute path of a Unix socket.
Endpoint parseLocation(const std::string& location) {
  Endpoint endpoint;
  if (location.empty()) {
    endpoint.host = "localhost";
  } else if (location.front() == '/') {
    endpoint.socket = location;
  } else {
    std::string host = location;
    std::string port;
    if (host.front() == '[') {
      const std::size_t close = host.find(']');
      if (close == std::string::npos)
        throw Error(ErrorKind::Usage, "Location \"" + location + "\" lacks its closing \"]\"");
      if (close + 1 < host.size()) {
        if (host[close + 1] != ':')
          throw Error(ErrorKind::Usage, "Location \"" + location + "\" is not host:port");
        port = host.substr(close + 2);
      }
      host = host.substr(1, close - 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
      port = host.substr(colon + 1);
      host.resize(colon);
    }
    if (!port.empty()) {
      auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), endpoint.port);
      if (error != std::errc() || end != port.data() + port.size() || endpoint.port == 0 ||
          endpoint.port > 65535)
        throw Error(ErrorKind::Usage, "Location \"" + location + "\" has an invalid port");
    }
    endpoint.host = host;
  }
  return endpoint;
}

}  // namespace

Connection::Connection() = default;
Connection::~Connection() = default;
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;

void Connection::open(std::optional<std::string> userName, std::optional<std::string> password) {
  if (isOpen()) return;
  session_.reset();  // a session the server dropped is replaced
  const ConnectionString keys = ConnectionString::parse(connectionString_);
  const std::string provider = keys.value("Provider").value_or(provider_);
  if (!equalsIgnoringCase(provider, kProvider) || !equalsIgnoringCase(provider_, kProvider))
    throw Error(ErrorKind::Usage, "Provider \"" + provider + "\" is not supported; use \"" +
                                      std::string(kProvider) + "\"");
  if (!keys.value("Integrated Security").value_or("").empty())
    throw Error(ErrorKind::Usage,
                "Integrated Security is not supported; give a user name and password instead");
  const Endpoint endpoint = parseLocation(keys.value("Location").value_or(""));
  const std::string database = keys.value("Data Source").value_or("");

  ConnectEvent event{connectionString_, std::move(userName), std::move(password)};
  if (connectHandler_) connectHandler_(event);
  if (event.cancel) {
    wipe(event.password);
    throw Error(ErrorKind::Cancelled, "The connection attempt was cancelled");
  }
  std::string user = event.userName ? *event.userName : keys.value("User ID").value_or("");
  std::string secret = event.password ? *event.password : keys.value("Password").value_or("");
  wipe(event.password);

  MYSQL* mysql = mysql_init(nullptr);
  if (!mysql) {
    wipe(secret);
    throw Error(ErrorKind::Client, "Out of memory while preparing the connection");
  }
  auto session = std::make_unique<Session>(mysql);
  mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  const unsigned disabled = 0;
  mysql_optionsv(mysql, MYSQL_OPT_LOCAL_INFILE, &disabled);
  if (connectTimeout_ > 0) {
    const unsigned seconds = static_cast<unsigned>(connectTimeout_);
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
  }
  MYSQL* connected = mysql_real_connect(
      mysql, endpoint.host.empty() ? nullptr : endpoint.host.c_str(), user.c_str(), secret.c_str(),
      database.empty() ? nullptr : database.c_str(), endpoint.port,
      endpoint.socket.empty() ? nullptr : endpoint.socket.c_str(), CLIENT_FOUND_ROWS);
  wipe(secret);
  if (!connected) throw session->lastError();
  session_ = std::move(session);
}

void Connection::close() noexcept {
  session_.reset();
}

bool Connection::isOpen() const {
  return session_ && !session_->isLost();
}

Session& Connection::session() {
  if (!session_) throw Error(ErrorKind::Usage, "The connection is not open");
  return *session_;
}

std::uint64_t Connection::execute(std::string_view sql) {
  return session().execute(sql);
}

std::string Connection::quote(std::string_view value) const {
  if (!session_) throw Error(ErrorKind::Usage, "The connection is not open");
  std::string out(value.size() * 2 + 3, '\0');
  out[0] = '\'';
  const unsigned long length =
      mysql_real_escape_string(session_->handle(), out.data() + 1, value.data(), value.size());
  out.resize(length + 1);
  out += '\'';
  return out;
}

std::string Connection::quoteIdentifier(std::string_view name) {
  std::string out = "`";
  for (char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  out += '`';
  return out;
}

}  // namespace userdesk::mysql
