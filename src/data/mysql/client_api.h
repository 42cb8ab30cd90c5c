// SPDX-License-Identifier: MIT
#pragma once

// Internal to the data-access layer: every libmariadb function the layer calls, reached through
// one table. Only the files that own libmariadb handles (session, result, result_columns)
// include this. Production code never changes the table; a test may swap an entry to make a
// call fail on demand, as libmariadb itself reports the failure.

#include <mysql.h>

#include <mariadb_ctype.h>  // after <mysql.h>, which it needs

namespace userdesk::mysql {

struct ClientApi {
  decltype(&mysql_library_init) libraryInit;
  decltype(&mysql_library_end) libraryEnd;

  decltype(&mysql_init) init;
  decltype(&mysql_optionsv) optionsv;
  decltype(&mysql_real_connect) realConnect;
  decltype(&mysql_real_connect_start) realConnectStart;
  decltype(&mysql_real_connect_cont) realConnectCont;
  decltype(&mysql_get_socket) socket;
  decltype(&mysql_get_timeout_value_ms) timeoutValueMs;
  decltype(&mysql_close) close;
  decltype(&mysql_errno) errorCode;
  decltype(&mysql_error) errorText;
  decltype(&mysql_get_ssl_cipher) sslCipher;
  decltype(&mariadb_get_infov) getInfo;
  decltype(&mariadb_connection) isMariaDb;
  decltype(&mysql_get_server_version) serverVersion;

  decltype(&mysql_real_query) realQuery;
  decltype(&mysql_real_query_start) realQueryStart;
  decltype(&mysql_real_query_cont) realQueryCont;
  decltype(&mysql_store_result) storeResult;
  decltype(&mysql_store_result_start) storeResultStart;
  decltype(&mysql_store_result_cont) storeResultCont;
  decltype(&mysql_use_result) useResult;
  decltype(&mysql_more_results) moreResults;
  decltype(&mysql_next_result) nextResult;
  decltype(&mysql_next_result_start) nextResultStart;
  decltype(&mysql_next_result_cont) nextResultCont;
  decltype(&mysql_affected_rows) affectedRows;
  decltype(&mysql_fetch_row) fetchRow;
  decltype(&mysql_fetch_row_start) fetchRowStart;
  decltype(&mysql_fetch_row_cont) fetchRowCont;
  decltype(&mysql_fetch_lengths) fetchLengths;
  decltype(&mysql_num_fields) numFields;
  decltype(&mysql_fetch_fields) fetchFields;
  decltype(&mysql_free_result) freeResult;
  decltype(&mysql_eof) eof;
  decltype(&mariadb_get_charset_by_nr) charsetByNumber;

  decltype(&mysql_stmt_init) stmtInit;
  decltype(&mysql_stmt_bind_param) stmtBindParam;
  decltype(&mysql_stmt_execute) stmtExecute;
  decltype(&mysql_stmt_execute_start) stmtExecuteStart;
  decltype(&mysql_stmt_execute_cont) stmtExecuteCont;
  decltype(&mysql_stmt_attr_set) stmtAttrSet;
  decltype(&mariadb_stmt_execute_direct) stmtExecuteDirect;
  decltype(&mysql_stmt_store_result) stmtStoreResult;
  decltype(&mysql_stmt_store_result_start) stmtStoreResultStart;
  decltype(&mysql_stmt_store_result_cont) stmtStoreResultCont;
  decltype(&mysql_stmt_affected_rows) stmtAffectedRows;
  decltype(&mysql_stmt_result_metadata) stmtResultMetadata;
  decltype(&mysql_stmt_bind_result) stmtBindResult;
  decltype(&mysql_stmt_fetch) stmtFetch;
  decltype(&mysql_stmt_fetch_column) stmtFetchColumn;
  decltype(&mysql_stmt_insert_id) stmtInsertId;
  decltype(&mysql_stmt_errno) stmtErrorCode;
  decltype(&mysql_stmt_error) stmtErrorText;
  decltype(&mysql_stmt_close) stmtClose;
};

// The library's own functions.
extern const ClientApi kLibmariadb;

namespace detail {
extern ClientApi clientApiInUse;  // kLibmariadb, unless a test swapped an entry
}  // namespace detail

// The table every call goes through: one load of a pointer per call, no indirection beyond it.
inline const ClientApi& clientApi() noexcept {
  return detail::clientApiInUse;
}

}  // namespace userdesk::mysql
