#pragma once

// Internal to the data-access layer: column descriptions from libmariadb's field metadata.

#include <mysql.h>

#include <vector>

#include "data/mysql/column.h"

namespace userdesk::mysql {

Column describeColumn(const MYSQL_FIELD& field);
std::vector<Column> describeColumns(MYSQL_RES* result);

}  // namespace userdesk::mysql
