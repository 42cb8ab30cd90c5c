// SPDX-License-Identifier: MIT
#include "data/error_message.h"

namespace userdesk::data {

namespace {

bool isTrimmed(const Text& character) {
  if (character.size() != 1) return false;
  const auto byte = static_cast<unsigned char>(character.front());
  return byte <= ' ' || byte == '.';
}

}  // namespace

Text trimmedErrorDescription(const Text& description) {
  // Character by character from the end, so no trail byte of a double-byte character is taken
  // for a blank or a period.
  const TextCodec& codec = TextCodec::locale();
  Text text = description;
  while (!text.isEmpty()) {
    const qsizetype last = codec.lastCharacterStart(text);
    if (!isTrimmed(text.mid(last))) break;
    text.truncate(last);
  }
  return text;
}

Text dataAccessErrorMessage(const Text& description, std::uint32_t code) {
  Text message = trimmedErrorDescription(description);
  if (message.isEmpty())
    message = "OLE error " + QByteArray::number(code, 16).toUpper().rightJustified(8, '0');
  return message;
}

}  // namespace userdesk::data
