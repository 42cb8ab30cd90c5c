#pragma once

#include <exception>

class QObject;

namespace userdesk::ui {

// Reports an error once the event being handled is over. For focus, timer and scroll bar
// handlers, which must restore their state and return before a modal error box opens.
void reportErrorLater(std::exception_ptr error, QObject* sender);

}  // namespace userdesk::ui
