#include "data/mysql/connection_string.h"

#include <algorithm>
#include <cctype>

#include "data/mysql/ascii.h"
#include "data/mysql/error.h"

namespace userdesk::mysql {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

ConnectionString ConnectionString::parse(std::string_view text) {
  ConnectionString result;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t equals = text.find('=', i);
    const std::size_t semicolon = text.find(';', i);
    if (equals == std::string_view::npos ||
        (semicolon != std::string_view::npos && semicolon < equals)) {
      // A pair without "=" is tolerated only when it is blank (";;" or a trailing ";").
      const std::size_t end = semicolon == std::string_view::npos ? text.size() : semicolon;
      if (!trim(text.substr(i, end - i)).empty())
        throw Error(ErrorKind::Usage, "Connection string item without \"=\": " +
                                          std::string(trim(text.substr(i, end - i))));
      i = end + 1;
      continue;
    }
    const std::string key(trim(text.substr(i, equals - i)));
    std::size_t j = equals + 1;
    while (j < text.size() && isBlank(text[j])) ++j;
    std::string value;
    if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
      const char quote = text[j++];
      bool closed = false;
      while (j < text.size()) {
        if (text[j] == quote) {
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
      i = j + 1;
    } else {
      const std::size_t end = text.find(';', j);
      value = std::string(
          trim(text.substr(j, (end == std::string_view::npos ? text.size() : end) - j)));
      i = end == std::string_view::npos ? text.size() : end + 1;
    }
    if (key.empty()) throw Error(ErrorKind::Usage, "Connection string item without a key");
    auto existing =
        std::find_if(result.entries_.begin(), result.entries_.end(),
                     [&](const auto& entry) { return equalsIgnoringCase(entry.first, key); });
    if (existing != result.entries_.end())
      existing->second = std::move(value);
    else
      result.entries_.emplace_back(key, std::move(value));
  }
  return result;
}

std::optional<std::string> ConnectionString::value(std::string_view key) const {
  for (const auto& [name, value] : entries_)
    if (equalsIgnoringCase(name, key)) return value;
  return std::nullopt;
}

}  // namespace userdesk::mysql
