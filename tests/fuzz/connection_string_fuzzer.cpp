// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the connection-string parser: it either parses or throws the
// layer's usage error, and every key it keeps can be read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/mysql/connection_string.h"
#include "data/mysql/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto keys = userdesk::mysql::ConnectionString::parse(text);
    for (const char* key : {"Provider", "Data Source", "User ID", "Password", "Location",
                            "Integrated Security", "Extended Properties"}) {
      if (const auto value = keys.value(key); value && value->size() > text.size()) std::abort();
    }
  } catch (const userdesk::mysql::Error& error) {
    if (error.kind() != userdesk::mysql::ErrorKind::Usage) std::abort();
  }
  return 0;
}
