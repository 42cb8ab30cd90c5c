// SPDX-License-Identifier: MIT
#pragma once

// Internal to the data-access layer: the one place that holds libmariadb handles.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/mysql/client_api.h"
#include "data/mysql/column.h"
#include "data/mysql/error.h"
#include "data/mysql/parameter.h"
#include "data/mysql/result.h"
#include "data/mysql/row_store.h"
#include "data/mysql/wait_hook.h"

namespace userdesk::mysql {

// What a cluster node that cannot serve says, whatever the server's own words.
inline constexpr std::string_view kNodeNotReady =
    "The cluster node has lost its quorum or is not synced with the cluster";

// What a write waits for while another session holds the row it writes.
inline constexpr std::string_view kLockedRowWait =
    "Waiting for a row locked by another session\u2026";

// How the rows of a result set reach the client.
enum class Transfer {
  Stored,    // all of them at once, before query() returns
  Streamed,  // one by one as they are fetched; the session runs nothing else until the set goes
};

// Whether a cancelled call ended with the server's word that nothing of it was applied.
bool appliedNothing(const Error& cancelled);

// Owns one MYSQL handle. Builds every error of a failed call in one place.
class Session {
 public:
  // A handle not yet connected; throws Error(Client) when the library cannot make one.
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sets an option before connect(); throws Error(Client), naming `what`, when it is refused.
  void setOption(mysql_option option, const void* value, const char* what);
  // Logs in; throws Error. The library's own copy of the password is overwritten at once: it
  // keeps it for a reconnect or a change of user that this layer never asks for.
  void connect(const char* host, const char* user, const char* password, const char* database,
               unsigned port, const char* socket, unsigned long flags);
  // The same without holding the caller up: the handle waits on its socket in short steps and
  // calls `between` after each with `what`, and once more with an empty text when the wait
  // ends. When `between` returns false the attempt is given up and fails as cancelled.
  void connect(const char* host, const char* user, const char* password, const char* database,
               unsigned port, const char* socket, unsigned long flags, const WaitHook& between,
               const std::string& what);
  bool isEncrypted() const;

  // Unique for the life of the program, unlike the address of a session that has gone.
  std::uint64_t id() const { return id_; }
  bool isLost() const { return lost_; }
  // Whether the server has closed its end of the connection (it dropped an idle session), seen
  // without a round trip; marks the session lost then. Only while no answer is awaited.
  bool peerHasClosed();
  // A node of a replicating cluster: only transactional tables are copied to the other nodes.
  bool isClusterNode() const { return clusterNode_; }
  void setClusterNode(bool node) { clusterNode_ = node; }
  // The server can send back the row an INSERT stored (INSERT ... RETURNING).
  bool returnsInsertedRows() const;
  // The server aborts statements that run longer than the command timeout.
  bool limitsStatementTime() const { return limitsStatementTime_; }
  void setLimitsStatementTime(bool limits) { limitsStatementTime_ = limits; }
  // How long a write alone in autocommit goes on trying while another session holds its row:
  // the server's own lock wait is kept short, so that each try that runs out of it says the
  // lock is the cause. Zero: one try, the server's lock wait alone.
  std::chrono::milliseconds lockWaitLimit() const { return lockWaitLimit_; }
  void setLockWaitLimit(std::chrono::milliseconds limit) { lockWaitLimit_ = limit; }

  // Whether the last call on the handle failed.
  bool failed() const noexcept;
  // The error of the last failed call on the handle; marks the session lost when the server
  // has gone away or is a cluster node that stopped serving, so the connection reports itself
  // closed.
  Error lastError();
  Error lastError(MYSQL_STMT* statement);
  // True when no transaction is open and each statement commits on its own.
  bool inAutocommit() const;

  // Runs a statement that returns no rows; returns the affected (found) rows.
  std::uint64_t execute(std::string_view sql);
  // Runs a statement; its result set, or an empty Result when it returned none. Throws Error.
  // With `what`, on a session connected through a wait hook, the waits for the server run
  // through that hook and can be cancelled (Error Cancelled; the session is lost then).
  Result query(std::string_view sql, Transfer transfer, const std::string& what = {});
  // Runs the statements of a text of several (the session must have been connected with
  // CLIENT_MULTI_STATEMENTS), all in one round trip: the result of each, stored, an empty
  // Result for one that returned none. The first that fails throws its Error; the server runs
  // none after it. Waits as query() does.
  std::vector<Result> queryAll(std::string_view sql, const std::string& what = {});

  // The next row of an unbuffered result of this session, or null once the rows end or the read
  // fails. With `what`, on a session connected through a wait hook, a wait for rows still on
  // their way runs through that hook and can be cancelled (Error Cancelled; the session is lost
  // then).
  MYSQL_ROW fetchRow(MYSQL_RES* result, const std::string& what);

  // Takes an unbuffered result whose remaining rows nobody will read. They still have to come
  // off the wire before the session can run anything else: skipUnread() does that a slice at a
  // time, and the connection skips whatever is left before it hands the session out again.
  // Closing the session drops them without reading.
  void leaveUnread(Result result);
  bool hasUnread() const { return static_cast<bool>(unread_); }
  // Skips unread rows for about `budget`; true once none are left. A failed read ends the
  // skipping too (and marks the session lost when the server has gone).
  bool skipUnread(std::chrono::steady_clock::duration budget);

 private:
  friend class Statement;
  // Drives a call of the library's non-blocking kind that returned `status`, calling `proceed`
  // with what became ready until it is done, and the wait hook between the short steps of the
  // wait. Returns false when the hook cancelled: the session is then lost. `cancelGrace` lets a
  // call that is bound to end by itself soon (a try that waits on a row lock ends within the
  // server's short lock wait) run on that long after a cancel before the socket is shut;
  // cancelAsked_ then tells the caller that the user gave up meanwhile.
  bool waitForServer(int status, const std::string& what,
                     const std::function<int(int ready)>& proceed,
                     std::chrono::milliseconds cancelGrace = {});
  // Runs `calls`, blocking calls of the library on this session, on a short-lived thread while
  // this one waits through the wait hook as waitForServer does; the calls then touch nothing
  // of this object but the handle, which nothing else touches meanwhile. Runs them here when
  // the session has no hook or `what` is empty. Returns false when the hook cancelled: the
  // socket is shut, so the calls end at once, failed, and the session is lost.
  bool runAside(const std::string& what, const std::function<void()>& calls);
  // Keeps the caller's wait going across several calls to the server (the tries of one write):
  // the wait hook hears of its end once, when the outermost holder of a wait with a text goes.
  class HeldWait {
   public:
    HeldWait(Session& session, const std::string& what);
    ~HeldWait();
    HeldWait(const HeldWait&) = delete;
    HeldWait& operator=(const HeldWait&) = delete;

   private:
    Session& session_;
    bool outermost_;
  };
  // Statements done with are closed when the next command is sent, in the same packet burst:
  // closed at once, each would cost a round trip of its own.
  void retire(MYSQL_STMT* statement);
  void closeRetired();
  WaitHook waitHook_;
  Error makeError(unsigned code, const char* text);
  std::vector<MYSQL_STMT*> retired_;
  // The next unread row to skip, or null at their end; false when none arrived by `deadline`.
  bool nextUnreadRow(MYSQL_ROW& row, std::chrono::steady_clock::time_point deadline);

  MYSQL* mysql_;
  std::uint64_t id_;
  Result unread_;
  // A fetch of an unread row under way (the library's non-blocking call), and its time limit.
  int skipStatus_ = 0;
  MYSQL_ROW skipRow_ = nullptr;
  std::chrono::steady_clock::time_point skipTimeoutAt_;
  bool lost_ = false;
  bool clusterNode_ = false;
  bool limitsStatementTime_ = false;
  std::chrono::milliseconds lockWaitLimit_{0};
  bool waitHeld_ = false;
  bool cancelAsked_ = false;
};

// The whole result of a query: its columns, and its rows in a store of their own.
struct ResultRows {
  std::vector<Column> columns;
  std::unique_ptr<RowStore> store;
  std::vector<const char*> rows;
};

// One prepared statement, prepared and run in one round trip.
class Statement {
 public:
  // Nothing is sent yet; statements the session is done with are closed now.
  explicit Statement(Session& session);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Prepares and runs `sql` with the values bound to its placeholders in order: both go in one
  // packet burst, and the server answers both in one. Returns the affected rows. With `what`,
  // on a session connected through a wait hook, the caller waits through that hook and can
  // cancel (Error Cancelled; the session is lost then, and the statement may have run).
  std::uint64_t executeDirect(const std::string& sql, const std::vector<Parameter>& parameters,
                              const std::string& what = {});
  // Like executeDirect, for a write that stands alone in autocommit: a deadlock (another session
  // or cluster node changed the row first) undid this statement and nothing else, so it runs
  // again, twice at most; its WHERE checks the values read, so a lost race then matches no row.
  // A try that ran out of the server's lock wait undid nothing else either: it runs again, the
  // wait saying kLockedRowWait, until the session's lock wait limit. A cancel while it waits
  // for a locked row lets the try end and fails as cancelled with nothing applied
  // (appliedNothing()), keeping the session. With `withRows`, the statement's result
  // (INSERT ... RETURNING) is taken in too, for fetchRows().
  std::uint64_t executeWriteDirect(const std::string& sql, const std::vector<Parameter>& parameters,
                                   const std::string& what, bool withRows = false);
  std::uint64_t insertId() const { return clientApi().stmtInsertId(statement_); }
  // Like executeDirect, and reads the whole result. Values of types that the binary protocol
  // sends as numbers or dates arrive as the client library writes them; a statement that needs
  // the server's own text for them selects them as text.
  ResultRows queryDirect(const std::string& sql, const std::vector<Parameter>& parameters,
                         const std::string& what = {});
  // The rows of a result already taken in; no round trip. Throws Error.
  ResultRows fetchRows();

 private:
  // Binds the values to the placeholders; the binds point into `parameters`.
  void bindParameters(const std::vector<Parameter>& parameters);
  // Runs the statement again once prepared; `cancelGrace` as Session::waitForServer's.
  void run(const std::vector<Parameter>& parameters, const std::string& what, bool withRows,
           std::chrono::milliseconds cancelGrace = {});
  void runDirect(const std::string& sql, const std::vector<Parameter>& parameters,
                 const std::string& what, bool withRows);

  Session& session_;
  MYSQL_STMT* statement_;
  std::vector<MYSQL_BIND> binds_;
  std::vector<unsigned long> lengths_;
  std::vector<my_bool> nulls_;
};

}  // namespace userdesk::mysql
