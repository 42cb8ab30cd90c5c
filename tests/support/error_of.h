// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "data/exceptions.h"

namespace userdesk::test {

// The message of the program's error that `action` raises, or "(no error)".
template <class Action>
std::string errorOf(Action&& action) {
  try {
    action();
  } catch (const data::Exception& error) {
    return error.message().toStdString();
  }
  return "(no error)";
}

}  // namespace userdesk::test
