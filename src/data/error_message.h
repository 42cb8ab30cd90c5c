#pragma once

#include "data/text_codec.h"

#include <cstdint>

namespace userdesk {

// The description without its trailing blanks, control characters and periods.
Text trimmedErrorDescription(const Text& description);

// The message of a data-access layer error: its trimmed description; when that is empty, the
// trimmed system message for the code; when that is empty too, "OLE error XXXXXXXX" with the
// code as 8 upper-case hexadecimal digits.
Text dataAccessErrorMessage(const Text& description, const Text& systemMessage, std::uint32_t code);

}  // namespace userdesk
