// SPDX-License-Identifier: MIT
#include "data/mysql/connection_string.h"

#include <algorithm>
#include <cctype>

#include "data/mysql/error.h"

namespace userdesk::mysql {

namespace {

// Only these four characters count as blank, whatever the locale.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Keys compare without regard to ASCII letter case.
std::string lowerCase(std::string_view key) {
  std::string lower(key);
  // The cast keeps bytes above 127 from reaching std::tolower as negative numbers, for which its
  // behaviour is undefined.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

// parse() and firstValue() both run through this scanner, so they agree on trimming and quoting.
// As the template is defined here, it can be instantiated only in this file.
template <typename OnPair>
void ConnectionString::readPairs(std::string_view text, OnPair onPair) {
  // One pass over the text: every character is looked at a bounded number of times.
  std::size_t item = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    ++item;
    std::size_t j = i;
    while (j < text.size() && text[j] != '=' && text[j] != ';') ++j;
    // The end of the text is tested first, so text[j] is never read past it.
    if (j == text.size() || text[j] == ';') {
      // A pair without "=" is tolerated only when it is blank (";;" or a trailing ";"). The
      // message does not quote it: it may be a piece of a badly quoted password.
      if (!trim(text.substr(i, j - i)).empty())
        throw Error(ErrorKind::Usage,
                    "Connection string item " + std::to_string(item) + " has no \"=\"");
      i = j + 1;
      continue;
    }
    const std::string key(trim(text.substr(i, j - i)));
    if (key.empty()) throw Error(ErrorKind::Usage, "Connection string item without a key");
    // Blanks after "=" are skipped before looking for a quote, so Key= "x" still counts as quoted.
    ++j;
    while (j < text.size() && isBlank(text[j])) ++j;
    std::string value;
    if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
      const char quote = text[j++];
      bool closed = false;
      while (j < text.size()) {
        if (text[j] == quote) {
          // A doubled quote adds one quote and the value goes on: "a""b" yields a"b. In "" the
          // second quote has no third after it, so it closes an empty value.
          if (j + 1 < text.size() && text[j + 1] == quote) {
            value += quote;
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        value += text[j++];
      }
      if (!closed)
        throw Error(ErrorKind::Usage,
                    "Connection string value of \"" + key + "\" has no closing quote");
      while (j < text.size() && isBlank(text[j])) ++j;
      if (j < text.size() && text[j] != ';')
        throw Error(ErrorKind::Usage,
                    "Connection string value of \"" + key + "\" goes on after its closing quote");
      // This may land one past the end of the text, which the outer loop's condition accepts as
      // finished.
      i = j + 1;
    } else {
      std::size_t end = j;
      while (end < text.size() && text[end] != ';') ++end;
      // An unquoted value ends only at ";", so further "=" signs and inner quotes belong to it:
      // Key=a=b yields a=b.
      value = std::string(trim(text.substr(j, end - j)));
      i = end + 1;
    }
    if (!onPair(key, std::move(value))) return;
  }
}

ConnectionString ConnectionString::parse(std::string_view text) {
  ConnectionString result;
  readPairs(text, [&result](const std::string& key, std::string value) {
    // Assigning, where emplace would keep the earlier entry, is what makes the last of two equal
    // keys count.
    result.values_[lowerCase(key)] = std::move(value);
    return true;
  });
  return result;
}

std::optional<std::string> ConnectionString::firstValue(std::string_view text,
                                                        std::string_view key) {
  const std::string wanted = lowerCase(key);
  std::optional<std::string> found;
  readPairs(text, [&](const std::string& pairKey, std::string value) {
    if (lowerCase(pairKey) != wanted) return true;
    found = std::move(value);
    // Returning false ends the scan at the first match, so a repeated key gives its first value
    // here but its last through parse().
    return false;
  });
  return found;
}

std::optional<std::string> ConnectionString::value(std::string_view key) const {
  const auto found = values_.find(lowerCase(key));
  // An absent key gives nullopt, while a key with nothing after its "=" gives an empty string.
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

}  // namespace userdesk::mysql
