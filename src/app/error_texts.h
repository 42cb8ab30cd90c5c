// SPDX-License-Identifier: MIT
#pragma once

#include "data/text_codec.h"

#include <cstdint>

namespace userdesk::app {

// The error box's text: the message, with "." appended when it is not empty and its last
// character compares greater than "." (byte-wise, unsigned, the whole character of the code page).
data::Text errorBoxText(const data::Text& message);

// The fatal error box's text, at most 1023 bytes:
// "Exception <class> in module <module> at <offset>.\r\n<message><period>\r\n",
// the period added when the message is not empty and does not end in ".".
data::Text fatalErrorText(const data::Text& className, const data::Text& moduleName,
                          std::uint32_t offset, const data::Text& message);

// The last-resort box's text: "Runtime error" with the number right-aligned in three places and
// the code address as 8 upper-case hexadecimal digits.
data::Text lastResortErrorText(int errorNumber, std::uint32_t address);

}  // namespace userdesk::app
