#include "data/mysql/session.h"

#include <errmsg.h>
#include <mysqld_error.h>

namespace userdesk::mysql {

namespace {

bool meansLostSession(unsigned code) {
  return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST ||
         code == CR_SERVER_LOST_EXTENDED || code == ER_CONNECTION_KILLED ||
         code == ER_SERVER_SHUTDOWN;
}

// Errors of a cluster node that has lost its quorum or is not synced with the cluster.
bool meansNodeNotReady(unsigned code) {
  return code == ER_UNKNOWN_COM_ERROR || code == ER_ERROR_DURING_COMMIT;
}

constexpr int kDeadlockRetries = 2;

bool inAutocommit(MYSQL* mysql) {
  unsigned status = 0;
  if (mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_STATUS, &status)) return false;
  return (status & SERVER_STATUS_AUTOCOMMIT) && !(status & SERVER_STATUS_IN_TRANS);
}

// The server's own texts for these advise restarting a transaction, which this program never
// starts: say what happened and what the user can do.
const char* plainDescription(unsigned code) {
  switch (code) {
    case ER_LOCK_WAIT_TIMEOUT:
      return "The row is locked by another user's unfinished change (lock wait timeout "
             "exceeded); try again later";
    case ER_LOCK_DEADLOCK:
      return "Another user changed the same rows at the same moment (deadlock); try again";
    default:
      return nullptr;
  }
}

}  // namespace

Error Session::makeError(unsigned code, const char* text) {
  if (meansLostSession(code)) lost_ = true;
  const bool client = code >= CR_MIN_ERROR && code <= CR_MAX_ERROR;
  if (const char* plain = plainDescription(code)) text = plain;
  std::string description = text && *text ? text : "Unknown MySQL error " + std::to_string(code);
  if (clusterNode_ && meansNodeNotReady(code)) {
    // The node refuses every statement until it is back in a cluster with quorum: the session
    // is as good as lost, and another node is worth trying.
    lost_ = true;
    description = std::string(kNodeNotReady) + " (" + description + ")";
  }
  return Error(client ? ErrorKind::Client : ErrorKind::Server, description, code);
}

Error Session::lastError() {
  return makeError(mysql_errno(mysql_), mysql_error(mysql_));
}

Error Session::lastError(MYSQL_STMT* statement) {
  return makeError(mysql_stmt_errno(statement), mysql_stmt_error(statement));
}

std::uint64_t Session::execute(std::string_view sql) {
  if (mysql_real_query(mysql_, sql.data(), sql.size())) throw lastError();
  if (MYSQL_RES* result = mysql_store_result(mysql_)) {
    mysql_free_result(result);
    return 0;
  }
  if (mysql_errno(mysql_)) throw lastError();
  return mysql_affected_rows(mysql_);
}

Statement::Statement(Session& session, const std::string& sql)
    : session_(session), statement_(mysql_stmt_init(session.handle())) {
  if (!statement_) throw session.lastError();
  if (mysql_stmt_prepare(statement_, sql.data(), sql.size())) {
    Error error = session.lastError(statement_);
    mysql_stmt_close(statement_);
    throw error;
  }
}

Statement::~Statement() {
  mysql_stmt_close(statement_);
}

std::uint64_t Statement::execute(const std::vector<Parameter>& parameters) {
  std::vector<MYSQL_BIND> binds(parameters.size());
  std::vector<unsigned long> lengths(parameters.size());
  std::vector<my_bool> nulls(parameters.size());
  static char empty = 0;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    MYSQL_BIND& bind = binds[i];
    bind = MYSQL_BIND{};
    const auto& value = parameters[i].value;
    // A string parameter is read in the session's character set, a BLOB one as bytes.
    bind.buffer_type =
        parameters[i].kind == Parameter::Kind::Text ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
    nulls[i] = !value.has_value();
    lengths[i] = value ? value->size() : 0;
    bind.buffer = value && !value->empty() ? const_cast<char*>(value->data()) : &empty;
    bind.buffer_length = lengths[i];
    bind.length = &lengths[i];
    bind.is_null = &nulls[i];
  }
  if (!binds.empty() && mysql_stmt_bind_param(statement_, binds.data()))
    throw session_.lastError(statement_);
  if (mysql_stmt_execute(statement_)) throw session_.lastError(statement_);
  return mysql_stmt_affected_rows(statement_);
}

std::uint64_t Statement::executeWrite(const std::vector<Parameter>& parameters) {
  const bool alone = inAutocommit(session_.handle());
  for (int attempt = 0;; ++attempt) {
    try {
      return execute(parameters);
    } catch (const Error& error) {
      if (error.code() != ER_LOCK_DEADLOCK || !alone || attempt == kDeadlockRetries) throw;
    }
  }
}

}  // namespace userdesk::mysql
