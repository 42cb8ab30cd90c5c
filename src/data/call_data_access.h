// SPDX-License-Identifier: MIT
#pragma once

#include <utility>

#include "data/db_errors.h"
#include "data/mysql/error.h"

namespace userdesk::data {

// Runs a call into the data-access layer and returns what it returns. A failure of the layer
// leaves as the program's error (EOleException), after onFailure has seen the layer's error to
// put the caller's own state right.
template <typename Call, typename OnFailure>
decltype(auto) callDataAccess(Call&& call, OnFailure&& onFailure) {
  try {
    return std::forward<Call>(call)();
  } catch (const mysql::Error& error) {
    std::forward<OnFailure>(onFailure)(error);
    raiseDataAccessError(error);
  }
}

template <typename Call>
decltype(auto) callDataAccess(Call&& call) {
  return callDataAccess(std::forward<Call>(call), [](const mysql::Error&) {});
}

}  // namespace userdesk::data
