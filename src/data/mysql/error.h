// SPDX-License-Identifier: MIT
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
  // The connection was lost after a write was sent, and it could not be found out yet whether
  // the write was applied: the next attempt checks before writing again.
  OutcomeUnknown,
  // As OutcomeUnknown, but nothing on the server can tell (a new row without a unique key set):
  // the user has been told so, and the next attempt writes as asked.
  OutcomeUnknowable,
  // A new row posted again after OutcomeUnknowable: it may be stored already, so this post
  // wrote nothing and says so; the next attempt writes as asked.
  MayStoreTwice,
};

// What is known of earlier attempts to write the same pending change.
enum class PriorAttempt {
  None,               // nothing was sent before, or it failed before it could be applied
  OutcomeUnknown,     // an attempt failed with ErrorKind::OutcomeUnknown
  OutcomeUnknowable,  // an attempt failed with ErrorKind::OutcomeUnknowable
  StoreAnyway,        // an attempt failed with ErrorKind::MayStoreTwice: the user was told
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
