// SPDX-License-Identifier: MIT
#pragma once

namespace userdesk::mysql {

// Process-wide set-up and tear-down of the client library; call once each, on the main thread.
// initialiseLibrary() returns false when the library cannot be used.
bool initialiseLibrary() noexcept;
void finaliseLibrary() noexcept;

}  // namespace userdesk::mysql
