// SPDX-License-Identifier: MIT
#include "data/mysql/connection.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <mysqld_error.h>

#include "data/mysql/ascii.h"
#include "data/mysql/connection_string.h"
#include "data/mysql/endpoint.h"
#include "data/mysql/error.h"
#include "data/mysql/session.h"
#include "data/mysql/transport_security.h"
#include "data/mysql/wipe.h"

namespace userdesk::mysql {

namespace {

constexpr unsigned kClientTimeoutGrace = 2;

// The server's lock wait for one try of a write; the write is tried again within the command
// timeout (Session::lockWaitLimit).
constexpr int kLockTrySeconds = 1;

// Found rows, not changed rows, count as affected. Several statements in one text let the
// session's set-up take a single round trip; every text this layer sends holds no value, only
// quoted identifiers and the program's own numbers.
constexpr unsigned long kConnectFlags = CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS;

// Whether a cluster node is synced with a quorum and serves: "ON" when it is.
const std::string kClusterReady =
    "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = "
    "'WSREP_READY'";
// Whether the server is a node of a replicating (Galera) cluster, and whether it is ready.
const std::string kClusterState = "SELECT @@GLOBAL.wsrep_on, (" + kClusterReady + ")";
// On a ready cluster node, reads wait until every commit the cluster has acknowledged is applied;
// elsewhere the setting stays as it was.
const std::string kClusterSyncWait = "SET SESSION wsrep_sync_wait = IF(@@GLOBAL.wsrep_on AND (" +
                                     kClusterReady + ") = 'ON', 1, @@SESSION.wsrep_sync_wait)";

// Overwrites a secret however the scope is left.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::optional<std::string>& secret) : secret_(secret) {}
  ~WipeOnExit() { wipe(secret_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::optional<std::string>& secret_;
};

// The first column of the first row of a query, or nothing when it returns no row.
std::optional<std::string> queryValue(Session& session, std::string_view sql) {
  const Result result = session.query(sql, Transfer::Stored);
  if (!result) throw session.lastError();
  std::optional<std::string> value;
  if (MYSQL_ROW row = result.fetchRow(); row && row[0]) value.emplace(row[0], result.lengths()[0]);
  return value;
}

// Errors after which the next listed server is worth trying: the server could not be reached,
// dropped the session, or is a cluster node that has no quorum or is not synced.
bool meansUnreachable(const Error& error) {
  if (error.kind() == ErrorKind::Client) return true;
  switch (error.code()) {
    case ER_UNKNOWN_COM_ERROR:    // 1047: a cluster node not ready for statements
    case ER_ERROR_DURING_COMMIT:  // 1180: a commit refused by a node without quorum
    case ER_SERVER_SHUTDOWN:
    case ER_CONNECTION_KILLED:
      return true;
    default:
      return false;
  }
}

// True on a server that is a node of a replicating (Galera) cluster.
bool clusterNode(Session& session) {
  try {
    return queryValue(session, "SELECT @@GLOBAL.wsrep_on").value_or("0") == "1";
  } catch (const Error& error) {
    if (error.code() == ER_UNKNOWN_SYSTEM_VARIABLE) return false;  // a server built without it
    throw;
  }
}

// A server as the user would name it: host and port, or the socket's path.
std::string shownEndpoint(const Endpoint& endpoint) {
  if (!endpoint.socket.empty()) return endpoint.socket;
  if (endpoint.host.empty() && endpoint.port == 0) return "localhost";
  const std::string host = endpoint.host.empty() ? "localhost" : endpoint.host;
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" +
         std::to_string(endpoint.port ? endpoint.port : 3306);
}

void refuseNul(const std::string& credential, const char* what, std::string& secret) {
  if (credential.find('\0') == std::string::npos) return;
  wipe(secret);
  throw Error(ErrorKind::Usage, std::string("The ") + what + " must not contain a NUL character");
}

}  // namespace

Connection::Connection() = default;
Connection::~Connection() = default;
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;

void Connection::open(std::optional<std::string> userName, std::optional<std::string> password) {
  if (isOpen()) return;
  const bool lost = session_ != nullptr;
  session_.reset();  // a session the server dropped is replaced

  // The connect event (the login step) comes first, whatever the string holds: a string this
  // layer cannot use fails the attempt afterwards, like any other connect failure.
  ConnectEvent event{connectionString_, std::move(userName), std::move(password)};
  if (connectHandler_) connectHandler_(event);
  const WipeOnExit typedPassword(event.password);
  if (event.cancel) throw Error(ErrorKind::Cancelled, "The connection attempt was cancelled");
  const ConnectionString keys = ConnectionString::parse(connectionString_);
  const std::string provider = keys.value("Provider").value_or(provider_);
  if (!equalsIgnoringCase(provider, kProvider) || !equalsIgnoringCase(provider_, kProvider))
    throw Error(ErrorKind::Usage, "Provider \"" + provider + "\" is not supported; use \"" +
                                      std::string(kProvider) + "\"");
  if (!keys.value("Integrated Security").value_or("").empty())
    throw Error(ErrorKind::Usage,
                "Integrated Security is not supported; give a user name and password instead");
  TransportSecurity::refuseForeignKeys(keys);
  const std::vector<Endpoint> endpoints = parseLocations(keys.value("Location").value_or(""));
  const std::string database = keys.value("Data Source").value_or("");
  const std::optional<std::string> compression = keys.value("Compression");
  compresses(compression, endpoints.front());  // a setting it does not know fails before login
  const TransportSecurity security =
      TransportSecurity::fromExtendedProperties(keys.value("Extended Properties").value_or(""));
  std::string user = event.userName ? *event.userName : keys.value("User ID").value_or("");
  std::string secret = event.password ? *event.password : keys.value("Password").value_or("");
  // The client library takes C strings: a NUL would cut the credential silently.
  refuseNul(user, "user name", secret);
  refuseNul(secret, "password", secret);

  // Each listed server in order; the first that answers and is ready takes the session. After a
  // lost session the one that held it goes last: it has just failed.
  std::optional<Error> failure;
  const std::size_t first = lost ? (server_ + 1) % endpoints.size() : 0;
  for (std::size_t i = 0; i < endpoints.size(); ++i) {
    const std::size_t place = (first + i) % endpoints.size();
    const Endpoint& endpoint = endpoints[place];
    try {
      session_ =
          connectTo(endpoint, user, secret, database, compresses(compression, endpoint), security);
      server_ = place;
      wipe(secret);
      return;
    } catch (const Error& error) {
      if (!meansUnreachable(error)) {
        wipe(secret);
        throw;
      }
      failure = error;
    }
  }
  wipe(secret);
  throw *failure;
}

std::unique_ptr<Session> Connection::connectTo(const Endpoint& endpoint, const std::string& user,
                                               const std::string& secret,
                                               const std::string& database, bool compressed,
                                               const TransportSecurity& security) const {
  auto session = std::make_unique<Session>();
  session->setOption(MYSQL_SET_CHARSET_NAME, "utf8mb4", "character set");
  const unsigned disabled = 0;
  session->setOption(MYSQL_OPT_LOCAL_INFILE, &disabled, "local infile");
  if (compressed) session->setOption(MYSQL_OPT_COMPRESS, nullptr, "compression");
  security.applyTo(*session);
  if (connectTimeout_ > 0) {
    const unsigned seconds = static_cast<unsigned>(connectTimeout_);
    session->setOption(MYSQL_OPT_CONNECT_TIMEOUT, &seconds, "connect timeout");
  }
  if (commandTimeout_ > 0) {
    // The server aborts a statement that runs too long (below); the client gives up a little
    // later on a server that does not answer at all.
    const unsigned seconds = static_cast<unsigned>(commandTimeout_) + kClientTimeoutGrace;
    session->setOption(MYSQL_OPT_READ_TIMEOUT, &seconds, "read timeout");
    session->setOption(MYSQL_OPT_WRITE_TIMEOUT, &seconds, "write timeout");
  }
  if (endpoint.port != 0) {
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    session->setOption(MYSQL_OPT_PROTOCOL, &protocol, "protocol");
  }
  // What the wait says while the connect and the session's set-up go on.
  const std::string what = waitHook_ ? "Connecting to " + shownEndpoint(endpoint) + "\u2026" : "";
  try {
    const char* host = endpoint.host.empty() ? nullptr : endpoint.host.c_str();
    const char* socket = endpoint.socket.empty() ? nullptr : endpoint.socket.c_str();
    const char* schema = database.empty() ? nullptr : database.c_str();
    if (waitHook_)
      session->connect(host, user.c_str(), secret.c_str(), schema, endpoint.port, socket,
                       kConnectFlags, waitHook_, what);
    else
      session->connect(host, user.c_str(), secret.c_str(), schema, endpoint.port, socket,
                       kConnectFlags);
  } catch (const Error& error) {
    throw TransportSecurity::explainConnectError(error);
  }
  security.checkSession(*session);
  setUpSession(*session, what);
  return session;
}

// Strict mode: a value the column cannot hold (too long, out of range, a character outside its
// character set) fails the statement instead of being cut, clamped or replaced by "?". With a
// command timeout, an aborted statement has done nothing: no write is applied after it was
// reported failed. A write waiting for a row another session holds gives up after a second,
// so that the wait can say that a lock is the cause; it is tried again until just before the
// time limit (Session::lockWaitLimit), so that it fails as a lock wait, which says what is
// wrong, not as an interrupted statement. Asked together with the cluster's state, in one
// round trip.
//
// A cluster node serves only when it is synced with a quorum; its reads wait until every commit
// the cluster has acknowledged is applied here, so open and refresh see them all.
void Connection::setUpSession(Session& session, const std::string& what) const {
  const std::string strict =
      "sql_mode = TRIM(BOTH ',' FROM CONCAT(@@SESSION.sql_mode, ',STRICT_ALL_TABLES'))";
  const std::string statementTime = "max_statement_time = " + std::to_string(commandTimeout_);
  const std::string lockWait = "innodb_lock_wait_timeout = " + std::to_string(kLockTrySeconds);
  std::string settings = "SET SESSION " + strict;
  if (commandTimeout_ > 0) settings += ", SESSION " + statementTime + ", SESSION " + lockWait;
  std::optional<std::string> clusterOn;
  std::optional<std::string> clusterReady;
  bool syncWaitSet = false;
  try {
    const std::vector<Result> results =
        session.queryAll(settings + "; " + kClusterState + "; " + kClusterSyncWait, what);
    if (results.size() != 3 || !results[1]) throw session.lastError();
    if (MYSQL_ROW row = results[1].fetchRow()) {
      if (row[0]) clusterOn.emplace(row[0]);
      if (row[1]) clusterReady.emplace(row[1]);
    }
    session.setLimitsStatementTime(commandTimeout_ > 0);
    if (commandTimeout_ > 0) session.setLockWaitLimit(lockWaitLimit());
    syncWaitSet = true;
  } catch (const Error& error) {
    // A server without one of the variables, or a cluster node that refuses the question:
    // each setting and question on its own, as far as the server has them.
    if (error.kind() != ErrorKind::Server) throw;
    applySettings(session, strict, statementTime, lockWait);
    clusterOn = clusterNode(session) ? "1" : "0";
    if (clusterOn == "1") {
      session.setClusterNode(true);
      clusterReady = queryValue(session, kClusterReady);
    }
  }
  if (clusterOn.value_or("0") != "1") return;
  session.setClusterNode(true);
  if (clusterReady.value_or("OFF") != "ON")
    throw Error(ErrorKind::Server, std::string(kNodeNotReady), ER_UNKNOWN_COM_ERROR);
  if (!syncWaitSet) session.execute("SET SESSION wsrep_sync_wait = 1");
}

void Connection::applySettings(Session& session, const std::string& strict,
                               const std::string& statementTime,
                               const std::string& lockWait) const {
  session.execute("SET SESSION " + strict);
  if (commandTimeout_ <= 0) return;
  for (const std::string& setting : {statementTime, lockWait}) {
    try {
      session.execute("SET SESSION " + setting);
      if (setting == statementTime) session.setLimitsStatementTime(true);
      if (setting == lockWait) session.setLockWaitLimit(lockWaitLimit());
    } catch (const Error& error) {
      if (error.code() != ER_UNKNOWN_SYSTEM_VARIABLE) throw;  // a server without it
    }
  }
}

void Connection::close() noexcept {
  session_.reset();
}

void Connection::reconnect() {
  open();  // open() knows a lost session from a closed one: it moves on to the next server
}

bool Connection::isOpen() const {
  return session_ && !session_->isLost();
}

Session& Connection::session() {
  if (!session_) throw Error(ErrorKind::Usage, "The connection is not open");
  session_->skipUnread(std::chrono::hours(24));
  return *session_;
}

bool Connection::hasUnreadRows() const {
  return session_ && session_->hasUnread();
}

bool Connection::skipUnreadRows(std::chrono::steady_clock::duration budget) {
  return !session_ || session_->skipUnread(budget);
}

std::uint64_t Connection::execute(std::string_view sql) {
  return session().execute(sql);
}

}  // namespace userdesk::mysql
