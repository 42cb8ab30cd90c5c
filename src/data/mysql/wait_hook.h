// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

namespace userdesk::mysql {

// Called between the short steps of a wait on the server, with what the wait is for (an
// empty text once it has ended), so that the caller can keep its own work going meanwhile.
// Returns false to give the wait up: the operation then fails as cancelled.
using WaitHook = std::function<bool(const std::string& what)>;

}  // namespace userdesk::mysql
