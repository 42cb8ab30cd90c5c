// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace userdesk::mysql {

// Overwrites the memory a secret occupied before it is released; unlike a plain fill, never
// optimised away.
void overwriteSecret(void* memory, std::size_t bytes);

// Overwrites the secret's characters, then empties it.
void wipe(std::string& secret);
void wipe(std::optional<std::string>& secret);

}  // namespace userdesk::mysql
