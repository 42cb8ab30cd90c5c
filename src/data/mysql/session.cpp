#include "data/mysql/session.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include "data/mysql/result_columns.h"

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

void Statement::run(const std::vector<Parameter>& parameters) {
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
}

std::uint64_t Statement::execute(const std::vector<Parameter>& parameters) {
  run(parameters);
  return mysql_stmt_affected_rows(statement_);
}

ResultRows Statement::query(const std::vector<Parameter>& parameters) {
  run(parameters);
  ResultRows result;
  {
    const std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> metadata(
        mysql_stmt_result_metadata(statement_), &mysql_free_result);
    if (!metadata) {
      if (mysql_stmt_errno(statement_)) throw session_.lastError(statement_);
      throw Error(ErrorKind::Usage, "The statement returned no rows");
    }
    result.columns = describeColumns(metadata.get());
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
  if (count && mysql_stmt_bind_result(statement_, binds.data()))
    throw session_.lastError(statement_);

  std::vector<const char*> values(count);
  std::vector<std::string> whole(count);
  for (;;) {
    const int status = mysql_stmt_fetch(statement_);
    if (status == MYSQL_NO_DATA) break;
    if (status != 0 && status != MYSQL_DATA_TRUNCATED) throw session_.lastError(statement_);
    for (std::size_t i = 0; i < count; ++i) {
      values[i] = nulls[i] ? nullptr : buffers[i].data();
      if (nulls[i] || lengths[i] <= kBufferSize) continue;
      whole[i].assign(lengths[i], '\0');
      MYSQL_BIND bind = binds[i];
      bind.buffer = whole[i].data();
      bind.buffer_length = lengths[i];
      if (mysql_stmt_fetch_column(statement_, &bind, static_cast<unsigned>(i), 0))
        throw session_.lastError(statement_);
      values[i] = whole[i].data();
    }
    result.rows.push_back(result.store->append(values.data(), lengths.data()));
  }
  return result;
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
