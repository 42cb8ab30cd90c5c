// SPDX-License-Identifier: MIT
#include "data/db_errors.h"

#include <QObject>

#include "data/error_message.h"
#include "data/mysql/error.h"

namespace userdesk::data {

// Converts a data-access failure's UTF-8 text before raising it with its code, and prefixes
// messages with a component's object name.
void raiseDataAccessError(const mysql::Error& error) {
  throw EOleException(dataAccessErrorMessage(utf8ToText(error.what()), error.code()), error.code());
}

Text prefixedMessage(const QObject& component, const Text& message) {
  return toText(component.objectName()) + ": " + message;
}

}  // namespace userdesk::data
