// SPDX-License-Identifier: MIT
#include "data/data_access.h"

#include "data/mysql/library.h"

namespace userdesk::data {

// Forwards process-wide set-up and release to the mysql layer, keeping no state itself.
bool initialiseDataAccess() {
  return mysql::initialiseLibrary();
}

void finaliseDataAccess() {
  mysql::finaliseLibrary();
}

}  // namespace userdesk::data
