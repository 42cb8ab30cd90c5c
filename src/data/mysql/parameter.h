// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace userdesk::mysql {

// A value for one placeholder (std::nullopt is NULL). Text is in the session's character set and
// the server converts it into the character set of the column it meets, refusing a character
// the column cannot hold; bytes are taken as they are.
struct Parameter {
  enum class Kind { Bytes, Text };
  std::optional<std::string_view> value;
  Kind kind = Kind::Bytes;

  bool operator==(const Parameter&) const = default;
};

}  // namespace userdesk::mysql
