// SPDX-License-Identifier: MIT
#include "ui/wait/input_gate.h"

#include <QApplication>
#include <QKeyEvent>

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
}

bool InputGate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    escapePressed_ = true;
  if (!isUserInput(event->type())) return false;
  const auto* widget = qobject_cast<QWidget*>(watched);
  if (open_ && widget && (widget == open_ || open_->isAncestorOf(widget)) &&
      event->type() != QEvent::Close)
    return false;
  event->ignore();
  return true;
}

}  // namespace userdesk::ui
