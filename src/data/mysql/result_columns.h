// SPDX-License-Identifier: MIT
#pragma once

// Internal to the data-access layer: column descriptions from libmariadb's field metadata.

#include "data/mysql/client_api.h"
#include "data/mysql/column.h"

namespace userdesk::mysql {

Column describeColumn(const MYSQL_FIELD& field);

}  // namespace userdesk::mysql
