// SPDX-License-Identifier: MIT
#include "data/mysql/session.h"

#include <errmsg.h>
#include <mysqld_error.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "data/mysql/library.h"
#include "data/mysql/wipe.h"

namespace userdesk::mysql {

namespace {

// A read or write on the socket that failed: the library's own errors, like the 2000s.
bool meansFailedSocket(unsigned code) {
  return code == CR_ERR_NET_READ || code == CR_ERR_NET_WRITE;
}

bool meansLostSession(unsigned code) {
  return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST ||
         code == CR_SERVER_LOST_EXTENDED || code == ER_CONNECTION_KILLED ||
         code == ER_SERVER_SHUTDOWN || meansFailedSocket(code);
}

// Errors of a cluster node that has lost its quorum or is not synced with the cluster.
bool meansNodeNotReady(unsigned code) {
  return code == ER_UNKNOWN_COM_ERROR || code == ER_ERROR_DURING_COMMIT;
}

constexpr int kDeadlockRetries = 2;

// How long a cancel lets a try that waits on a row lock run on: it ends within the server's
// lock wait of a second with "nothing applied" (or with its row stored), which beats leaving
// its outcome to be found out over a new session.
constexpr std::chrono::milliseconds kLockTryGrace{2000};

// The server's own texts for these advise restarting a transaction, which this program never
// starts, or name a limit the user never set: say what happened and what the user can do.
std::optional<std::string> plainDescription(unsigned code, const char* serverText) {
  const std::string server = serverText && *serverText ? std::string(" (") + serverText + ")" : "";
  switch (code) {
    case ER_LOCK_WAIT_TIMEOUT:
      return "The row is locked by another user's unfinished change (lock wait timeout "
             "exceeded); try again later";
    case ER_LOCK_DEADLOCK:
      return "Another user changed the same rows at the same moment (deadlock); try again";
    case ER_STATEMENT_TIMEOUT:
      return "The server stopped the statement at the time limit: another session may hold the "
             "rows it needs, or the server is very busy; nothing of it was applied, try again "
             "later" +
             server;
    case ER_QUERY_INTERRUPTED:
      return "The statement was stopped on the server before it finished; try again" + server;
    default:
      return std::nullopt;
  }
}

std::uint64_t sessionsMade = 0;

// How long one step of a wait on the socket may hold the caller up.
constexpr int kWaitStepMs = 20;

// Waits one step (stepMs at most) for what `status` asks of the socket; returns the MYSQL_WAIT_*
// flags that are ready (MYSQL_WAIT_TIMEOUT once `timeoutAt` has passed), 0 when nothing is ready
// yet.
int waitOnSocket(int socket, int status, std::chrono::steady_clock::time_point timeoutAt,
                 int stepMs = kWaitStepMs) {
  if ((status & MYSQL_WAIT_TIMEOUT) && std::chrono::steady_clock::now() >= timeoutAt)
    return MYSQL_WAIT_TIMEOUT;
  pollfd watched{socket, 0, 0};
  if (status & MYSQL_WAIT_READ) watched.events |= POLLIN;
  if (status & MYSQL_WAIT_WRITE) watched.events |= POLLOUT;
  if (status & MYSQL_WAIT_EXCEPT) watched.events |= POLLPRI;
  if (::poll(&watched, 1, stepMs) <= 0) return 0;
  int ready = 0;
  // A closed or failed socket is ready for whatever was asked: the next step reports it.
  if (watched.revents & (POLLIN | POLLHUP | POLLERR)) ready |= MYSQL_WAIT_READ;
  if (watched.revents & (POLLOUT | POLLHUP | POLLERR)) ready |= MYSQL_WAIT_WRITE;
  if (watched.revents & POLLPRI) ready |= MYSQL_WAIT_EXCEPT;
  return ready & status;
}

}  // namespace

bool appliedNothing(const Error& cancelled) {
  return cancelled.kind() == ErrorKind::Cancelled && cancelled.code() == ER_LOCK_WAIT_TIMEOUT;
}

bool initialiseLibrary() noexcept {
  return clientApi().libraryInit(0, nullptr, nullptr) == 0;
}

void finaliseLibrary() noexcept {
  clientApi().libraryEnd();
}

Session::Session() : mysql_(clientApi().init(nullptr)), id_(++sessionsMade) {
  if (!mysql_) throw Error(ErrorKind::Client, "Out of memory while preparing the connection");
}

Session::~Session() {
  // Closing the handle throws rows still on their way away with the socket; read, they would
  // hold the close up for as long as they take to arrive.
  unread_.dropUnread();
  clientApi().close(mysql_);
  // Closing the handle detached its statements: closing them now only frees them.
  for (MYSQL_STMT* statement : retired_) clientApi().stmtClose(statement);
}

void Session::retire(MYSQL_STMT* statement) {
  retired_.push_back(statement);
}

void Session::closeRetired() {
  for (MYSQL_STMT* statement : retired_) clientApi().stmtClose(statement);
  retired_.clear();
}

bool Session::returnsInsertedRows() const {
  constexpr unsigned long kFirstWithReturning = 100500;  // MariaDB 10.5
  return clientApi().isMariaDb(mysql_) && clientApi().serverVersion(mysql_) >= kFirstWithReturning;
}

void Session::leaveUnread(Result result) {
  if (result.atEnd()) return;
  unread_ = std::move(result);
  skipStatus_ = 0;
}

bool Session::skipUnread(std::chrono::steady_clock::duration budget) {
  if (!unread_) return true;
  const auto deadline = std::chrono::steady_clock::now() + budget;
  for (;;) {
    for (int i = 0; i < 512; ++i) {
      MYSQL_ROW row = nullptr;
      if (!nextUnreadRow(row, deadline)) return false;
      if (!row) {
        if (failed()) (void)lastError();  // marks the session lost when it is
        unread_ = Result();
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

bool Session::nextUnreadRow(MYSQL_ROW& row, std::chrono::steady_clock::time_point deadline) {
  if (!waitHook_) {
    row = unread_.fetchRow();
    return true;
  }
  // A row still on its way is waited for in short steps until the deadline at most; the fetch
  // stays under way for the next call, so a server that stopped answering holds no caller up.
  if (skipStatus_ == 0) {
    skipStatus_ = clientApi().fetchRowStart(&skipRow_, unread_.result_);
    skipTimeoutAt_ = std::chrono::steady_clock::time_point::max();
  }
  while (skipStatus_ != 0) {
    const auto now = std::chrono::steady_clock::now();
    if ((skipStatus_ & MYSQL_WAIT_TIMEOUT) &&
        skipTimeoutAt_ == std::chrono::steady_clock::time_point::max())
      skipTimeoutAt_ = now + std::chrono::milliseconds(clientApi().timeoutValueMs(mysql_));
    // Past the deadline the socket is only looked at, so that every call takes what arrived.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    const int step = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, kWaitStepMs));
    const int ready = waitOnSocket(clientApi().socket(mysql_), skipStatus_, skipTimeoutAt_, step);
    if (ready == 0) {
      if (step == 0) return false;
      continue;
    }
    skipStatus_ = clientApi().fetchRowCont(&skipRow_, unread_.result_, ready);
    skipTimeoutAt_ = std::chrono::steady_clock::time_point::max();
  }
  row = skipRow_;
  return true;
}

void Session::setOption(mysql_option option, const void* value, const char* what) {
  if (clientApi().optionsv(mysql_, option, value) == 0) return;
  const unsigned code = clientApi().errorCode(mysql_);
  const char* text = clientApi().errorText(mysql_);
  std::string description = std::string("The client library refused the connection option ") +
                            what + (text && *text ? std::string(": ") + text : std::string());
  throw Error(ErrorKind::Client, description, code);
}

void Session::connect(const char* host, const char* user, const char* password,
                      const char* database, unsigned port, const char* socket,
                      unsigned long flags) {
  if (!clientApi().realConnect(mysql_, host, user, password, database, port, socket, flags))
    throw lastError();
  if (mysql_->passwd) overwriteSecret(mysql_->passwd, std::strlen(mysql_->passwd));
}

void Session::connect(const char* host, const char* user, const char* password,
                      const char* database, unsigned port, const char* socket, unsigned long flags,
                      const WaitHook& between, const std::string& what) {
  // The library runs the connect on a stack of its own; a TLS handshake needs room.
  const std::size_t stackSize = 256 * 1024;
  setOption(MYSQL_OPT_NONBLOCK, &stackSize, "non-blocking mode");
  waitHook_ = between;
  MYSQL* connected = nullptr;
  const int status = clientApi().realConnectStart(&connected, mysql_, host, user, password,
                                                  database, port, socket, flags);
  const bool finished = waitForServer(status, what, [&](int ready) {
    return clientApi().realConnectCont(&connected, mysql_, ready);
  });
  if (!finished) throw Error(ErrorKind::Cancelled, "The connection attempt was cancelled");
  if (!connected) throw lastError();
  if (mysql_->passwd) overwriteSecret(mysql_->passwd, std::strlen(mysql_->passwd));
}

bool Session::waitForServer(int status, const std::string& what,
                            const std::function<int(int ready)>& proceed,
                            std::chrono::milliseconds cancelGrace) {
  const HeldWait held(*this, what);
  bool cancelled = false;
  bool shut = false;
  auto shutAt = std::chrono::steady_clock::time_point::max();
  auto timeoutAt = std::chrono::steady_clock::time_point::max();
  while (status != 0) {
    if (status & MYSQL_WAIT_TIMEOUT)
      timeoutAt = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(clientApi().timeoutValueMs(mysql_));
    const int ready = waitOnSocket(clientApi().socket(mysql_), status, timeoutAt);
    if (ready == 0 && !shut) {
      // The hook runs on while a cancel waits out its grace, so the windows stay painted.
      if (!waitHook_(what) && !cancelled) {
        cancelled = true;
        cancelAsked_ = true;
        shutAt = std::chrono::steady_clock::now() + cancelGrace;
      }
      if (cancelled && std::chrono::steady_clock::now() >= shutAt) {
        // Given up: the socket is shut, so the library's next step fails at once, and the
        // session is as good as lost.
        shut = true;
        lost_ = true;
        ::shutdown(clientApi().socket(mysql_), SHUT_RDWR);
      }
    }
    if (ready != 0 || shut) status = proceed(ready != 0 ? ready : status);
  }
  return !shut;
}

Session::HeldWait::HeldWait(Session& session, const std::string& what)
    : session_(session), outermost_(!session.waitHeld_ && !what.empty()) {
  if (outermost_) session_.waitHeld_ = true;
}

Session::HeldWait::~HeldWait() {
  if (!outermost_) return;
  session_.waitHeld_ = false;
  if (session_.waitHook_) session_.waitHook_(std::string());
}

bool Session::runAside(const std::string& what, const std::function<void()>& calls) {
  if (what.empty() || !waitHook_) {
    calls();
    return true;
  }
  const HeldWait held(*this, what);
  const int socket = clientApi().socket(mysql_);
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread worker([&] {
    calls();
    const std::lock_guard lock(mutex);
    done = true;
    finished.notify_one();
  });
  bool cancelled = false;
  const auto giveUp = [&] {
    cancelled = true;
    lost_ = true;
    ::shutdown(socket, SHUT_RDWR);
  };
  try {
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(kWaitStepMs), [&] { return done; })) {
      if (cancelled) continue;
      lock.unlock();
      const bool goOn = waitHook_(what);
      lock.lock();
      if (!goOn) giveUp();
    }
  } catch (...) {
    // The hook failed: the calls must not outlive this frame, whose values they use.
    giveUp();
    worker.join();
    throw;
  }
  worker.join();
  return !cancelled;
}

bool Session::peerHasClosed() {
  pollfd watched{clientApi().socket(mysql_), POLLRDHUP, 0};
  if (::poll(&watched, 1, 0) <= 0 || !(watched.revents & (POLLRDHUP | POLLHUP | POLLERR)))
    return false;
  lost_ = true;
  return true;
}

bool Session::isEncrypted() const {
  return clientApi().sslCipher(mysql_) != nullptr;
}

bool Session::inAutocommit() const {
  unsigned status = 0;
  if (clientApi().getInfo(mysql_, MARIADB_CONNECTION_SERVER_STATUS, &status)) return false;
  return (status & SERVER_STATUS_AUTOCOMMIT) && !(status & SERVER_STATUS_IN_TRANS);
}

bool Session::failed() const noexcept {
  return clientApi().errorCode(mysql_) != 0;
}

Error Session::makeError(unsigned code, const char* text) {
  if (meansLostSession(code)) lost_ = true;
  const bool client = (code >= CR_MIN_ERROR && code <= CR_MAX_ERROR) || meansFailedSocket(code);
  std::string description = text && *text ? text : "Unknown MySQL error " + std::to_string(code);
  if (auto plain = plainDescription(code, text)) description = std::move(*plain);
  if (clusterNode_ && meansNodeNotReady(code)) {
    // The node refuses every statement until it is back in a cluster with quorum: the session
    // is as good as lost, and another node is worth trying.
    lost_ = true;
    description = std::string(kNodeNotReady) + " (" + description + ")";
  }
  return Error(client ? ErrorKind::Client : ErrorKind::Server, description, code);
}

Error Session::lastError() {
  return makeError(clientApi().errorCode(mysql_), clientApi().errorText(mysql_));
}

Error Session::lastError(MYSQL_STMT* statement) {
  return makeError(clientApi().stmtErrorCode(statement), clientApi().stmtErrorText(statement));
}

std::uint64_t Session::execute(std::string_view sql) {
  if (query(sql, Transfer::Stored)) return 0;
  return clientApi().affectedRows(mysql_);
}

Result Session::query(std::string_view sql, Transfer transfer, const std::string& what) {
  closeRetired();
  if (what.empty() || !waitHook_) {
    if (clientApi().realQuery(mysql_, sql.data(), sql.size())) throw lastError();
    MYSQL_RES* result = transfer == Transfer::Stored ? clientApi().storeResult(mysql_)
                                                     : clientApi().useResult(mysql_);
    if (!result && failed()) throw lastError();
    return Result(result, *this);
  }
  const Error cancelled(ErrorKind::Cancelled, "Waiting for the server was cancelled");
  int queryFailed = 0;
  int status = clientApi().realQueryStart(&queryFailed, mysql_, sql.data(), sql.size());
  if (!waitForServer(status, what, [&](int ready) {
        return clientApi().realQueryCont(&queryFailed, mysql_, ready);
      }))
    throw cancelled;
  if (queryFailed) throw lastError();
  MYSQL_RES* result = nullptr;
  if (transfer == Transfer::Stored) {
    status = clientApi().storeResultStart(&result, mysql_);
    if (!waitForServer(status, what, [&](int ready) {
          return clientApi().storeResultCont(&result, mysql_, ready);
        }))
      throw cancelled;
  } else {
    result = clientApi().useResult(mysql_);  // no round trip: the rows come with the fetches
  }
  if (!result && failed()) throw lastError();
  return Result(result, *this);
}

MYSQL_ROW Session::fetchRow(MYSQL_RES* result, const std::string& what) {
  if (what.empty() || !waitHook_) return clientApi().fetchRow(result);
  MYSQL_ROW row = nullptr;
  // Rows already in the network buffer come back at once; only a row still on its way waits.
  const int status = clientApi().fetchRowStart(&row, result);
  if (status == 0) return row;
  if (!waitForServer(status, what,
                     [&](int ready) { return clientApi().fetchRowCont(&row, result, ready); }))
    throw Error(ErrorKind::Cancelled, "Waiting for the rest of the rows was cancelled");
  return row;
}

std::vector<Result> Session::queryAll(std::string_view sql, const std::string& what) {
  closeRetired();
  const bool waits = !what.empty() && waitHook_;
  const Error cancelled(ErrorKind::Cancelled, "Waiting for the server was cancelled");
  int refused = 0;
  if (!waits) {
    refused = clientApi().realQuery(mysql_, sql.data(), sql.size());
  } else {
    const int status = clientApi().realQueryStart(&refused, mysql_, sql.data(), sql.size());
    if (!waitForServer(status, what, [&](int ready) {
          return clientApi().realQueryCont(&refused, mysql_, ready);
        }))
      throw cancelled;
  }
  std::vector<Result> results;
  for (;;) {
    if (refused) throw lastError();
    MYSQL_RES* result = nullptr;
    if (!waits) {
      result = clientApi().storeResult(mysql_);
    } else {
      const int status = clientApi().storeResultStart(&result, mysql_);
      if (!waitForServer(status, what, [&](int ready) {
            return clientApi().storeResultCont(&result, mysql_, ready);
          }))
        throw cancelled;
    }
    if (!result && failed()) throw lastError();
    results.emplace_back(result, *this);
    if (!clientApi().moreResults(mysql_)) return results;
    if (!waits) {
      refused = clientApi().nextResult(mysql_) > 0;
    } else {
      const int status = clientApi().nextResultStart(&refused, mysql_);
      if (!waitForServer(status, what, [&](int ready) {
            return clientApi().nextResultCont(&refused, mysql_, ready);
          }))
        throw cancelled;
      refused = refused > 0;
    }
  }
}

Statement::Statement(Session& session) : session_(session) {
  // A statement sent with its preparation may have run once sent; a server that dropped the
  // idle session is found out before anything goes.
  if (session.peerHasClosed())
    throw Error(ErrorKind::Client, "The server closed the connection", CR_SERVER_GONE_ERROR);
  session.closeRetired();
  statement_ = clientApi().stmtInit(session.mysql_);
  if (!statement_) throw session.lastError();
}

Statement::~Statement() {
  session_.retire(statement_);
}

void Statement::bindParameters(const std::vector<Parameter>& parameters) {
  binds_.assign(parameters.size(), MYSQL_BIND{});
  lengths_.assign(parameters.size(), 0);
  nulls_.assign(parameters.size(), 0);
  static char empty = 0;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    MYSQL_BIND& bind = binds_[i];
    const auto& value = parameters[i].value;
    // A string parameter is read in the session's character set, a BLOB one as bytes.
    bind.buffer_type =
        parameters[i].kind == Parameter::Kind::Text ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
    nulls_[i] = !value.has_value();
    lengths_[i] = value ? value->size() : 0;
    bind.buffer = value && !value->empty() ? const_cast<char*>(value->data()) : &empty;
    bind.buffer_length = lengths_[i];
    bind.length = &lengths_[i];
    bind.is_null = &nulls_[i];
  }
  if (!binds_.empty() && clientApi().stmtBindParam(statement_, binds_.data()))
    throw session_.lastError(statement_);
}

void Statement::run(const std::vector<Parameter>& parameters, const std::string& what,
                    bool withRows, std::chrono::milliseconds cancelGrace) {
  bindParameters(parameters);
  if (what.empty() || !session_.waitHook_) {
    if (clientApi().stmtExecute(statement_)) throw session_.lastError(statement_);
  } else {
    int failed = 0;
    const int status = clientApi().stmtExecuteStart(&failed, statement_);
    const bool finished = session_.waitForServer(
        status, what,
        [&](int ready) { return clientApi().stmtExecuteCont(&failed, statement_, ready); },
        cancelGrace);
    if (!finished)
      throw Error(ErrorKind::Cancelled, "The statement was cancelled before the server answered");
    if (failed) throw session_.lastError(statement_);
  }
  if (!withRows) return;
  // The rows come over now, through the wait; fetchRows() then reads them locally.
  int failed = 0;
  if (what.empty() || !session_.waitHook_) {
    failed = clientApi().stmtStoreResult(statement_);
  } else {
    const int status = clientApi().stmtStoreResultStart(&failed, statement_);
    if (!session_.waitForServer(status, what, [&](int ready) {
          return clientApi().stmtStoreResultCont(&failed, statement_, ready);
        }))
      throw Error(ErrorKind::Cancelled, "Waiting for the server was cancelled");
  }
  if (failed) throw session_.lastError(statement_);
}

void Statement::runDirect(const std::string& sql, const std::vector<Parameter>& parameters,
                          const std::string& what, bool withRows) {
  // The library cannot count the placeholders of a statement it has not prepared.
  const unsigned count = static_cast<unsigned>(parameters.size());
  if (clientApi().stmtAttrSet(statement_, STMT_ATTR_PREBIND_PARAMS, &count))
    throw session_.lastError(statement_);
  bindParameters(parameters);
  // The library has no non-blocking form of this call: it runs aside while the caller waits.
  int failed = 0;
  const bool finished = session_.runAside(what, [&] {
    failed = clientApi().stmtExecuteDirect(statement_, sql.data(), sql.size());
    if (!failed && withRows) failed = clientApi().stmtStoreResult(statement_);
  });
  if (!finished)
    throw Error(ErrorKind::Cancelled, "The statement was cancelled before the server answered");
  if (failed) throw session_.lastError(statement_);
}

std::uint64_t Statement::executeDirect(const std::string& sql,
                                       const std::vector<Parameter>& parameters,
                                       const std::string& what) {
  runDirect(sql, parameters, what, false);
  return clientApi().stmtAffectedRows(statement_);
}

ResultRows Statement::queryDirect(const std::string& sql, const std::vector<Parameter>& parameters,
                                  const std::string& what) {
  runDirect(sql, parameters, what, true);
  return fetchRows();
}

ResultRows Statement::fetchRows() {
  ResultRows result;
  {
    const Result metadata(clientApi().stmtResultMetadata(statement_), session_);
    if (!metadata) {
      if (clientApi().stmtErrorCode(statement_)) throw session_.lastError(statement_);
      throw Error(ErrorKind::Usage, "The statement returned no rows");
    }
    result.columns = metadata.columns();
  }
  const std::size_t count = result.columns.size();
  result.store = std::make_unique<RowStore>(count);

  // Each value lands in a buffer of its column; one too long for it is fetched again whole.
  constexpr std::size_t kBufferSize = 256;
  std::vector<std::string> buffers(count, std::string(kBufferSize, '\0'));
  std::vector<MYSQL_BIND> binds(count);
  std::vector<unsigned long> lengths(count);
  std::vector<my_bool> nulls(count);
  std::vector<my_bool> truncated(count);
  for (std::size_t i = 0; i < count; ++i) {
    binds[i] = MYSQL_BIND{};
    binds[i].buffer_type = MYSQL_TYPE_STRING;
    binds[i].buffer = buffers[i].data();
    binds[i].buffer_length = kBufferSize;
    binds[i].length = &lengths[i];
    binds[i].is_null = &nulls[i];
    binds[i].error = &truncated[i];
  }
  if (count && clientApi().stmtBindResult(statement_, binds.data()))
    throw session_.lastError(statement_);

  std::vector<const char*> values(count);
  std::vector<std::string> whole(count);
  for (;;) {
    const int status = clientApi().stmtFetch(statement_);
    if (status == MYSQL_NO_DATA) break;
    if (status != 0 && status != MYSQL_DATA_TRUNCATED) throw session_.lastError(statement_);
    for (std::size_t i = 0; i < count; ++i) {
      values[i] = nulls[i] ? nullptr : buffers[i].data();
      if (nulls[i] || lengths[i] <= kBufferSize) continue;
      whole[i].assign(lengths[i], '\0');
      MYSQL_BIND bind = binds[i];
      bind.buffer = whole[i].data();
      bind.buffer_length = lengths[i];
      if (clientApi().stmtFetchColumn(statement_, &bind, static_cast<unsigned>(i), 0))
        throw session_.lastError(statement_);
      values[i] = whole[i].data();
    }
    result.rows.push_back(result.store->append(values.data(), lengths.data()));
  }
  return result;
}

std::uint64_t Statement::executeWriteDirect(const std::string& sql,
                                            const std::vector<Parameter>& parameters,
                                            const std::string& what, bool withRows) {
  const bool alone = session_.inAutocommit();
  const auto started = std::chrono::steady_clock::now();
  const Session::HeldWait held(session_, what);
  session_.cancelAsked_ = false;
  std::string waitingFor = what;
  // Only a try that waits for a locked row is let end after a cancel.
  std::chrono::milliseconds cancelGrace{0};
  int deadlocks = 0;
  for (int attempt = 0;; ++attempt) {
    try {
      // A retry is the execution's: the statement is prepared by then and runs again as is.
      if (attempt == 0)
        runDirect(sql, parameters, waitingFor, withRows);
      else
        run(parameters, waitingFor, withRows, cancelGrace);
      return clientApi().stmtAffectedRows(statement_);
    } catch (const Error& error) {
      const bool undone = error.code() == ER_LOCK_DEADLOCK || error.code() == ER_LOCK_WAIT_TIMEOUT;
      if (!alone || !undone) throw;
      // The user gave up while this try waited, and the server undid it.
      if (session_.cancelAsked_)
        throw Error(ErrorKind::Cancelled,
                    "The statement was cancelled while another session held the row",
                    ER_LOCK_WAIT_TIMEOUT);
      if (error.code() == ER_LOCK_DEADLOCK) {
        if (deadlocks++ < kDeadlockRetries) continue;
        throw;
      }
      if (std::chrono::steady_clock::now() - started >= session_.lockWaitLimit_) throw;
      waitingFor = kLockedRowWait;
      cancelGrace = kLockTryGrace;
    }
  }
}

}  // namespace userdesk::mysql
