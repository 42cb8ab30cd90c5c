// SPDX-License-Identifier: MIT
#include "data/login.h"

#include "data/mysql/connection_string.h"
#include "data/mysql/error.h"

namespace userdesk::data {

QString proposedUserName(const QString& connectionString) {
  try {
    const auto value =
        mysql::ConnectionString::firstValue(connectionString.toStdString(), "User ID");
    return value ? QString::fromStdString(*value) : QString();
  } catch (const mysql::Error&) {
    // The connect attempt reports the malformed string once the login step is over.
    return {};
  }
}

}  // namespace userdesk::data
