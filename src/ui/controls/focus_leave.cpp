// SPDX-License-Identifier: MIT
#include "ui/controls/focus_leave.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

#include "data/hooks.h"

namespace userdesk::ui {

using namespace data;

bool leavesForSameWindow(const QWidget* control, const QWidget* newFocus) {
  // A focus that moves into one of the control's own children is still inside it, and a null
  // newFocus means no widget took over.
  if (!control || !newFocus || newFocus == control || control->isAncestorOf(newFocus)) return false;
  return newFocus->window() == control->window() && control->window()->isActiveWindow();
}

bool isFocusLeave(const QWidget* control, const QFocusEvent* event) {
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
    return false;
  // Qt has already recorded the new focus widget when it delivers a focus-out event, so this is
  // the destination.
  return leavesForSameWindow(control, QApplication::focusWidget());
}

void returnFocusAndReport(QWidget* target, std::exception_ptr error,
                          std::function<void()> restore) {
  reportErrorLater(std::move(error), target, [target, restore = std::move(restore)] {
    // Focus comes first, so that whatever restore sets up, such as a selection, is applied last.
    target->setFocus(Qt::OtherFocusReason);
    if (restore) restore();
  });
}

}  // namespace userdesk::ui
