// SPDX-License-Identifier: MIT
#pragma once

// Internal to the data-access layer: comparisons of keys and identifiers.

#include <algorithm>
#include <cctype>
#include <string_view>

namespace userdesk::mysql {

// Equal but for the letter case of ASCII letters.
inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace userdesk::mysql
