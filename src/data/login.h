// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "data/text_codec.h"

namespace userdesk::data {

// What the user gave at the login for one connect attempt. The password is the login dialog's
// own text, never converted: whoever uses it last overwrites it (data/secret.h).
struct LoginCredentials {
  Text userName;
  QString password;
};

// The user name a connection string proposes at the login: the value of its first "User ID"
// (any letter case), read as the connection reads the string; empty without one, or when the
// string is malformed before it.
QString proposedUserName(const QString& connectionString);

}  // namespace userdesk::data
