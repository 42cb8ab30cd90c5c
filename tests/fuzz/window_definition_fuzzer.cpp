// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes, read as UTF-8, to the window-definition reader: it either returns a
// definition or throws the program's error naming a line.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/exceptions.h"
#include "ui/window/window_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    userdesk::ui::parseWindowDefinition(text);
  } catch (const userdesk::data::Exception& error) {
    if (!error.message().startsWith("Window definition, line ")) std::abort();
  }
  return 0;
}
