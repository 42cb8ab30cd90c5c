// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <utility>

#include "data/hooks.h"

class QObject;

namespace userdesk::ui {

// Runs the work of a key, mouse or input handler and reports an error it raises before the
// handler returns. An exception must never travel through Qt's event delivery, whose frames do
// not unwind it safely.
template <class Work>
void reportingErrors(QObject* sender, Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
  } catch (...) {
    data::reportError(std::current_exception(), sender);
  }
}

using data::reportErrorLater;

// Runs work inside Qt's own handling of an event (a button's click, a drag, a menu's action);
// an error it raises is reported once the event is over. Returns whether the work succeeded.
template <class Work>
bool succeedsOrReportsLater(QObject* sender, Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (...) {
    reportErrorLater(std::current_exception(), sender);
    return false;
  }
}

}  // namespace userdesk::ui
