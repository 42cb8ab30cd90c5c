// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace userdesk::mysql {

// A connection string of "Key=Value" pairs separated by ";". Keys are matched without regard to
// letter case and trimmed; a value may be enclosed in double or single quotes (then it may hold
// ";", and the quote character written twice stands for itself); "" is an empty value.
// When a key occurs twice, the last value counts.
class ConnectionString {
 public:
  // Throws Error(Usage) for an unterminated quoted value or a pair without "="; the message
  // never quotes a value. Takes time in proportion to the length of the text.
  static ConnectionString parse(std::string_view text);
  // The value of the first occurrence of key, read as parse() reads it; the text is read only up
  // to that pair, so what follows it may be malformed. Throws as parse() for a malformed pair
  // before it.
  static std::optional<std::string> firstValue(std::string_view text, std::string_view key);

  std::optional<std::string> value(std::string_view key) const;
  // Every value by its key in lower case.
  const std::unordered_map<std::string, std::string>& values() const { return values_; }

 private:
  // Reads the pairs in order, handing each (key as written, value) to onPair until it returns
  // false.
  template <typename OnPair>
  static void readPairs(std::string_view text, OnPair onPair);

  std::unordered_map<std::string, std::string> values_;  // by lower-case key
};

}  // namespace userdesk::mysql
