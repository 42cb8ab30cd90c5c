#pragma once

#include <QObject>

#include <cstdint>

#include "data/exceptions.h"

namespace userdesk {

namespace mysql {
class Error;
}

// An error of a dataset or one of its fields. Table-level messages carry the table's name as a
// prefix ("ADOTable1: ..."); field-level ones carry none.
class EDatabaseError : public Exception {
 public:
  explicit EDatabaseError(Text message) : Exception(std::move(message)) {}
};

// A failure reported by the data-access layer; the message is its description, trimmed.
class EOleException : public Exception {
 public:
  EOleException(Text message, std::uint32_t code, int kind)
      : Exception(std::move(message)), code_(code), kind_(kind) {}

  std::uint32_t errorCode() const noexcept { return code_; }
  // The layer's ErrorKind, as an int so this header needs nothing of the layer.
  int kind() const noexcept { return kind_; }

 private:
  std::uint32_t code_;
  int kind_;
};

// Turns a failure of the data-access layer into the error the program raises.
[[noreturn]] void raiseDataAccessError(const mysql::Error& error);

// "<component name>: <message>"
Text prefixedMessage(const QObject& component, const Text& message);

}  // namespace userdesk
