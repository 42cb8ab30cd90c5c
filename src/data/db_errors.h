// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <cstdint>

#include "data/exceptions.h"

namespace userdesk::mysql {
class Error;
}  // namespace userdesk::mysql

namespace userdesk::data {

// An error of a dataset or one of its fields. Table-level messages carry the table's name as a
// prefix ("ADOTable1: ..."); field-level ones carry none.
class EDatabaseError : public Exception {
 public:
  explicit EDatabaseError(Text message) : Exception(std::move(message)) {}
};

// A failure reported by the data-access layer; the message is its description, trimmed.
class EOleException : public Exception {
 public:
  EOleException(Text message, std::uint32_t code) : Exception(std::move(message)), code_(code) {}

  std::uint32_t errorCode() const noexcept { return code_; }

 private:
  std::uint32_t code_;
};

// Turns a failure of the data-access layer into the error the program raises. Calls into the
// layer go through callDataAccess() (data/call_data_access.h), which calls this.
[[noreturn]] void raiseDataAccessError(const mysql::Error& error);

// "<component name>: <message>"
Text prefixedMessage(const QObject& component, const Text& message);

}  // namespace userdesk::data
