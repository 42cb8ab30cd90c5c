// SPDX-License-Identifier: MIT
#include "ui/controls/event_errors.h"

#include <QPointer>
#include <QTimer>

#include "data/hooks.h"

namespace userdesk::ui {

void reportErrorLater(std::exception_ptr error, QObject* sender) {
  // The zero timer runs the report from the event loop, and the guarded pointer yields null if
  // sender is destroyed before then.
  QTimer::singleShot(
      0, [error, source = QPointer<QObject>(sender)] { data::reportError(error, source.data()); });
}

}  // namespace userdesk::ui
