/*
 * Wraps the client library's start-up and shutdown, turning its zero-for-success into true.
 */
#include "data/mysql/library.h"

#include <mysql.h>

namespace userdesk::mysql {

bool initialiseLibrary() noexcept {
  return mysql_library_init(0, nullptr, nullptr) == 0;
}

void finaliseLibrary() noexcept {
  mysql_library_end();
}

}  // namespace userdesk::mysql
