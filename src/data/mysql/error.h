#pragma once

#include <stdexcept>
#include <string>

namespace userdesk::mysql {

// What went wrong, for callers that react differently to different failures.
enum class ErrorKind {
  Server,       // the server refused a statement or the login
  Client,       // libmariadb failed: no connection, lost connection, protocol
  Cancelled,    // the connect handler cancelled the attempt
  Conflict,     // the row was changed or deleted by another client since it was read
  Usage,        // the caller asked for something this layer does not do
  NotReadBack,  // the row was written, but reading it back failed: the write stands
};

// Every failure of this layer. what() is the description shown to the user.
class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& description, unsigned code = 0)
      : std::runtime_error(description), kind_(kind), code_(code) {}

  ErrorKind kind() const noexcept { return kind_; }
  // The server's or libmariadb's error number; 0 for this layer's own errors.
  unsigned code() const noexcept { return code_; }

 private:
  ErrorKind kind_;
  unsigned code_;
};

}  // namespace userdesk::mysql
