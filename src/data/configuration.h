#pragma once

#include <QString>

namespace userdesk::data {

// The program's one setting, the connection string: the environment variable
// USERDESK_CONNECTION_STRING, else ConnectionString in ~/.config/userdesk/userdesk.conf, else the
// value the window definition stores.
QString configuredConnectionString(const QString& storedValue);

}  // namespace userdesk::data
