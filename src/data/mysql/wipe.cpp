// SPDX-License-Identifier: MIT
#include "data/mysql/wipe.h"

#include <cstring>

namespace userdesk::mysql {

void overwriteSecret(void* memory, std::size_t bytes) {
  if (bytes) explicit_bzero(memory, bytes);
}

void wipe(std::string& secret) {
  // Must come before clear(): afterwards size() is 0 and nothing would be overwritten.
  overwriteSecret(secret.data(), secret.size());
  secret.clear();
}

void wipe(std::optional<std::string>& secret) {
  // A set optional stays set, holding an empty string.
  if (secret) wipe(*secret);
}

}  // namespace userdesk::mysql
