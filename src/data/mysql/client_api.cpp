// SPDX-License-Identifier: MIT
#include "data/mysql/client_api.h"

namespace userdesk::mysql {

// Fills the table of client library calls with the library's own functions and makes the working
// copy that clientApi() hands out. Designated initializers must follow the order in which the
// struct declares its members. Each member's type is taken from the function it stands for, so a
// function with another signature does not compile, but an entry left out would be a null pointer
// that fails only when called. The Start and Cont entries belong together: the first begins a
// non-blocking operation and the second resumes it until it is done.
constexpr ClientApi kLibmariadb = {
    .libraryInit = mysql_library_init,
    .libraryEnd = mysql_library_end,

    .init = mysql_init,
    .optionsv = mysql_optionsv,
    .realConnect = mysql_real_connect,
    .realConnectStart = mysql_real_connect_start,
    .realConnectCont = mysql_real_connect_cont,
    .socket = mysql_get_socket,
    .timeoutValueMs = mysql_get_timeout_value_ms,
    .close = mysql_close,
    .errorCode = mysql_errno,
    .errorText = mysql_error,
    .sslCipher = mysql_get_ssl_cipher,
    .getInfo = mariadb_get_infov,
    .isMariaDb = mariadb_connection,
    .serverVersion = mysql_get_server_version,

    .realQuery = mysql_real_query,
    .realQueryStart = mysql_real_query_start,
    .realQueryCont = mysql_real_query_cont,
    .storeResult = mysql_store_result,
    .storeResultStart = mysql_store_result_start,
    .storeResultCont = mysql_store_result_cont,
    .useResult = mysql_use_result,
    .moreResults = mysql_more_results,
    .nextResult = mysql_next_result,
    .nextResultStart = mysql_next_result_start,
    .nextResultCont = mysql_next_result_cont,
    .affectedRows = mysql_affected_rows,
    .fetchRow = mysql_fetch_row,
    .fetchRowStart = mysql_fetch_row_start,
    .fetchRowCont = mysql_fetch_row_cont,
    .fetchLengths = mysql_fetch_lengths,
    .numFields = mysql_num_fields,
    .fetchFields = mysql_fetch_fields,
    .freeResult = mysql_free_result,
    .eof = mysql_eof,
    .charsetByNumber = mariadb_get_charset_by_nr,

    .stmtInit = mysql_stmt_init,
    .stmtBindParam = mysql_stmt_bind_param,
    .stmtExecute = mysql_stmt_execute,
    .stmtExecuteStart = mysql_stmt_execute_start,
    .stmtExecuteCont = mysql_stmt_execute_cont,
    .stmtAttrSet = mysql_stmt_attr_set,
    .stmtExecuteDirect = mariadb_stmt_execute_direct,
    .stmtStoreResult = mysql_stmt_store_result,
    .stmtStoreResultStart = mysql_stmt_store_result_start,
    .stmtStoreResultCont = mysql_stmt_store_result_cont,
    .stmtAffectedRows = mysql_stmt_affected_rows,
    .stmtResultMetadata = mysql_stmt_result_metadata,
    .stmtBindResult = mysql_stmt_bind_result,
    .stmtFetch = mysql_stmt_fetch,
    .stmtFetchColumn = mysql_stmt_fetch_column,
    .stmtInsertId = mysql_stmt_insert_id,
    .stmtErrorCode = mysql_stmt_errno,
    .stmtErrorText = mysql_stmt_error,
    .stmtClose = mysql_stmt_close,
};

// A copy, so swapping an entry here leaves kLibmariadb intact to restore from. Its source is
// constexpr, so it is filled before any dynamic initializer runs and can be used from one.
ClientApi detail::clientApiInUse = kLibmariadb;

}  // namespace userdesk::mysql
