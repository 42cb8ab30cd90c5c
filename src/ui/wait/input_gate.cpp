// SPDX-License-Identifier: MIT
#include "ui/wait/input_gate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

namespace userdesk::ui {

namespace {

bool isUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputGate::InputGate(QWidget* open) : open_(open) {
  qApp->installEventFilter(this);
}

InputGate::~InputGate() {
  qApp->removeEventFilter(this);
  // Queued, so that the request comes after the wait's step has returned; a window that has
  // gone or was hidden meanwhile needs no closing.
  for (const QPointer<QObject>& request : closeRequests_) {
    if (auto* widget = qobject_cast<QWidget*>(request.data()); widget && widget->isVisible())
      QMetaObject::invokeMethod(widget, &QWidget::close, Qt::QueuedConnection);
    else if (auto* window = qobject_cast<QWindow*>(request.data()); window && window->isVisible())
      QMetaObject::invokeMethod(window, &QWindow::close, Qt::QueuedConnection);
  }
}

void InputGate::holdBackClose(QObject* window) {
  // A widget's window is closed through its widget, which asks the widget whether it may close.
  for (QWidget* topLevel : QApplication::topLevelWidgets())
    if (topLevel->windowHandle() == window) window = topLevel;
  for (const QPointer<QObject>& request : closeRequests_)
    if (request == window) return;
  closeRequests_.emplace_back(window);
}

bool InputGate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    escapePressed_ = true;
  if (!isUserInput(event->type())) return false;
  const auto* widget = qobject_cast<QWidget*>(watched);
  if (open_ && widget && (widget == open_ || open_->isAncestorOf(widget)) &&
      event->type() != QEvent::Close)
    return false;
  if (event->type() == QEvent::Close && !(open_ && watched == open_->windowHandle()) &&
      watched != open_ && (!widget || widget->isWindow()))
    holdBackClose(watched);
  event->ignore();
  return true;
}

}  // namespace userdesk::ui
