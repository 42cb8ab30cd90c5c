// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <functional>

class QFocusEvent;
class QWidget;

namespace userdesk::ui {

// Whether the focus moved from the control (or a widget inside it) to another control of the
// same window. Deactivation is no leave: an error box, a menu, another application, the window
// hidden or closed.
bool leavesForSameWindow(const QWidget* control, const QWidget* newFocus);
// The same for a focus-out event of the control itself.
bool isFocusLeave(const QWidget* control, const QFocusEvent* event);

// After a write on leaving failed: once the focus change in progress has finished, gives the
// focus back to target, runs restore (select the text, say), then reports the error in the error
// box. Never opens a box inside a focus handler.
void returnFocusAndReport(QWidget* target, std::exception_ptr error,
                          std::function<void()> restore = {});

}  // namespace userdesk::ui
