// SPDX-License-Identifier: MIT
#include "app/error_texts.h"

#include <cstdio>
#include <vector>

namespace userdesk::app {

using namespace data;

namespace {

// Builds the texts of the error boxes and leaves showing them to the callers. Numbers go through
// formatted(), and the fatal text is cut to this limit last, so a long message loses its end and
// not the class or module.
constexpr qsizetype kFatalTextLimit = 1023;

Text formatted(const char* format, auto... arguments) {
  // The first call only measures; the extra byte holds the terminator, which the returned text
  // leaves out.
  const int length = std::snprintf(nullptr, 0, format, arguments...);
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  std::snprintf(buffer.data(), buffer.size(), format, arguments...);
  return Text(buffer.data(), length);
}

}  // namespace

Text errorBoxText(const Text& message) {
  if (message.isEmpty()) return message;
  const TextCodec& codec = TextCodec::locale();
  // "Done" and "Done?" gain a period, but "Done!" does not, because "!" sorts below ".".
  const Text last = message.mid(codec.lastCharacterStart(message));
  // QByteArray compares bytes as unsigned, like the code page's string comparison.
  return last > QByteArrayView(".") ? message + '.' : message;
}

Text fatalErrorText(const Text& className, const Text& moduleName, std::uint32_t offset,
                    const Text& message) {
  // Unlike errorBoxText(), this adds a period after "!" too.
  const bool period = !message.isEmpty() && !message.endsWith('.');
  const Text text = "Exception " + className + " in module " + moduleName + " at " +
                    formatted("%08X", static_cast<unsigned>(offset)) + ".\r\n" + message +
                    (period ? "." : "") + "\r\n";
  return TextCodec::locale().truncated(text, kFatalTextLimit);
}

Text lastResortErrorText(int errorNumber, std::uint32_t address) {
  return formatted("Runtime error %3d at %08X", errorNumber, static_cast<unsigned>(address));
}

}  // namespace userdesk::app
