// SPDX-License-Identifier: MIT
#include "ui/controls/focus_leave.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

#include "data/hooks.h"

namespace userdesk::ui {

using namespace data;

bool leavesForSameWindow(const QWidget* control, const QWidget* newFocus) {
  if (!control || !newFocus || newFocus == control || control->isAncestorOf(newFocus)) return false;
  return newFocus->window() == control->window() && control->window()->isActiveWindow();
}

bool isFocusLeave(const QWidget* control, const QFocusEvent* event) {
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
    return false;
  return leavesForSameWindow(control, QApplication::focusWidget());
}

void returnFocusAndReport(QWidget* target, std::exception_ptr error,
                          std::function<void()> restore) {
  QPointer<QWidget> guard(target);
  QMetaObject::invokeMethod(
      target,
      [guard, error = std::move(error), restore = std::move(restore)] {
        if (guard) {
          guard->setFocus(Qt::OtherFocusReason);
          if (restore) restore();
        }
        reportError(error, guard.data());
      },
      Qt::QueuedConnection);
}

}  // namespace userdesk::ui
