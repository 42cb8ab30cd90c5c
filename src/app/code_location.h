// SPDX-License-Identifier: MIT
#pragma once

#include "data/text_codec.h"

#include <cstdint>
#include <exception>

namespace userdesk::app {

// Where a code address lies: the file name (no folder) of its module and the offset from that
// module's start. An address in no module gives the program's own file name and the address.
struct CodeLocation {
  data::Text moduleName;
  std::uint32_t offset = 0;
};

CodeLocation locateCode(const void* address);

// The class name of an error object, without namespaces ("Exception", "EAbort", "int").
data::Text errorClassName(const std::exception_ptr& error);

}  // namespace userdesk::app
