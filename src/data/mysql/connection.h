// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/mysql/wait_hook.h"

namespace userdesk::mysql {

struct Endpoint;
class Session;
struct TransportSecurity;

// Passed to the connect handler just before a connect attempt. The handler may replace the
// credentials (a value given here takes the place of the string's "User ID" or "Password",
// even when empty) or cancel the attempt.
struct ConnectEvent {
  std::string connectionString;
  std::optional<std::string> userName;
  std::optional<std::string> password;
  bool cancel = false;
};

using ConnectHandler = std::function<void(ConnectEvent&)>;

// One session with a MySQL or MariaDB server, opened from a connection string:
//   Provider=MySqlProv.3.0;Data Source=<database>;User ID=<user>;Password=<password>;
//   Location=<host | host:port | [v6-address]:port | /path/to/socket>[,<another server>...];
//   Integrated Security="";
//   Compression=<auto | on | off>   (default off; auto: compressed unless the server is local)
// Several servers (the nodes of a cluster) are tried in order; one that cannot be reached or is
// a cluster node without quorum or not synced is skipped. Reopening after the session was lost
// starts at the server after the one that held it. On a cluster node, reads wait for every
// commit the cluster has acknowledged.
// The session speaks utf8mb4, counts found rows, not changed rows, as affected, and runs in strict
// mode, so a value a column cannot hold is refused, never cut or replaced.
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;

  static constexpr std::string_view kProvider = "MySqlProv.3.0";

  const std::string& connectionString() const { return connectionString_; }
  void setConnectionString(std::string text) { connectionString_ = std::move(text); }
  // The provider in force when the string names none; must name this layer's provider.
  const std::string& provider() const { return provider_; }
  void setProvider(std::string name) { provider_ = std::move(name); }
  // Seconds allowed for establishing the connection; 0 means no limit.
  int connectTimeout() const { return connectTimeout_; }
  void setConnectTimeout(int seconds) { connectTimeout_ = seconds; }
  // Seconds any one statement may take, from the next connect on; 0 means no limit. A statement
  // that takes longer fails (and is not applied); a server that stops answering fails it too.
  int commandTimeout() const { return commandTimeout_; }
  void setCommandTimeout(int seconds) { commandTimeout_ = seconds; }
  void setConnectHandler(ConnectHandler handler) { connectHandler_ = std::move(handler); }
  // With a wait hook, a connect never holds the caller up for long: the hook runs between short
  // steps of the wait (data/mysql/wait_hook.h) and can cancel the attempt.
  void setWaitHook(WaitHook hook) { waitHook_ = std::move(hook); }

  // Connects synchronously. Credentials given here replace those of the string; the connect
  // handler sees them and may replace them again. Throws Error; on failure the connection
  // stays closed. Opening an open connection does nothing.
  void open(std::optional<std::string> userName = std::nullopt,
            std::optional<std::string> password = std::nullopt);
  void close() noexcept;
  // Opens a new session in place of one the server dropped (or that a failed attempt left
  // closed), with a fresh connect event, so the login step runs again: credentials are never
  // kept. After a lost session the listed servers are tried from the one after the server that
  // held it. The one place where a lost connection is replaced. Throws Error as open() does.
  void reconnect();
  // False once closed, and once the server is found to have dropped the session.
  bool isOpen() const;

  // Runs one statement that returns no rows; returns the number of rows it affected.
  std::uint64_t execute(std::string_view sql);

  // The session, once the rows of an abandoned read are off the wire (see skipUnreadRows).
  Session& session();

  // The rest of a read given up before its end (a cancelled or closed recordset) is still on
  // its way from the server; the session can run nothing else until it has been skipped.
  bool hasUnreadRows() const;
  // Skips such rows for about `budget`, so a caller can do it a slice at a time between other
  // work; true once none are left. Whatever needs the session meanwhile skips the rest first.
  bool skipUnreadRows(std::chrono::steady_clock::duration budget);
  // The session as it is, rows left unread or not; null while closed.
  Session* currentSession() const { return session_.get(); }

 private:
  // How long a write goes on trying for a locked row: up to a second before the command
  // timeout, when the server would stop the statement as over its time.
  std::chrono::milliseconds lockWaitLimit() const {
    return std::chrono::seconds(std::max(1, commandTimeout_ - 1));
  }
  // Connects to one server and prepares the session; throws Error.
  std::unique_ptr<Session> connectTo(const Endpoint& endpoint, const std::string& user,
                                     const std::string& secret, const std::string& database,
                                     bool compressed, const TransportSecurity& security) const;
  // Strict mode, the command timeout's limits and the cluster's state for the session, waiting
  // through the hook with `what` when it is not empty; throws Error.
  void setUpSession(Session& session, const std::string& what) const;
  // The same settings one at a time, for a server that lacks some of them.
  void applySettings(Session& session, const std::string& strict, const std::string& statementTime,
                     const std::string& lockWait) const;

  std::string connectionString_;
  std::string provider_{kProvider};
  int connectTimeout_ = 15;
  int commandTimeout_ = 30;
  ConnectHandler connectHandler_;
  WaitHook waitHook_;
  std::unique_ptr<Session> session_;
  std::size_t server_ = 0;  // the place in Location's list of the server holding the session
};

}  // namespace userdesk::mysql
