// SPDX-License-Identifier: MIT
#pragma once

#include "data/text_codec.h"

#include <exception>

namespace userdesk::data {

// The standard error family: every error the program reports to the user derives from it.
// The message is a Text in the locale's code page.
class Exception : public std::exception {
 public:
  explicit Exception(Text message);
  ~Exception() override;

  const Text& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.constData(); }
  // Where the error was raised: the code address that constructed it.
  const void* address() const noexcept { return address_; }

 private:
  Text message_;
  const void* address_;
};

// The silent error: reporting it shows nothing.
class EAbort : public Exception {
 public:
  EAbort();
  explicit EAbort(Text message);
};

// A named resource (a window definition) does not exist.
class EResNotFound : public Exception {
 public:
  explicit EResNotFound(const Text& resourceName);
};

// The text conversion of a code page cannot be set up (iconv knows no conversion for it).
class ECodeSetError : public Exception {
 public:
  ECodeSetError(const QByteArray& from, const QByteArray& to);
};

}  // namespace userdesk::data
