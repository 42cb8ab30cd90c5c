// SPDX-License-Identifier: MIT
#pragma once

#include "data/text_codec.h"

#include <cstdint>

namespace userdesk::data {

// The description without its trailing blanks, control characters and periods.
Text trimmedErrorDescription(const Text& description);

// The message of a data-access layer error: its trimmed description; when that is empty,
// "OLE error XXXXXXXX" with the code as 8 upper-case hexadecimal digits. The layer's errors
// carry no system message of their own: its description already is the client library's text.
Text dataAccessErrorMessage(const Text& description, std::uint32_t code);

}  // namespace userdesk::data
