// SPDX-License-Identifier: MIT
#include "ui/window/pane_keys.h"

#include <QApplication>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include "ui/window/focus_navigation.h"

namespace userdesk::ui {

namespace {

// Each shortcut carries its direction into a handler that looks at where the focus is when the key
// is pressed. From outside the pane, or with no focus at all, it enters the pane if canFocus
// allows; from the pane or a descendant it leaves for another tab stop, or stays put when there is
// none.
void switchPane(QWidget* container, QWidget* pane, bool forward) {
  const Qt::FocusReason reason = forward ? Qt::TabFocusReason : Qt::BacktabFocusReason;
  const QWidget* focus = QApplication::focusWidget();
  if (!focus || (focus != pane && !pane->isAncestorOf(focus))) {
    if (canFocus(pane)) pane->setFocus(reason);
    return;
  }
  QWidget* to = nextTabStop(container, pane, forward);
  if (to && to != pane) to->setFocus(reason);
}

}  // namespace

void installPaneKeys(QWidget* window, QWidget* container, QWidget* pane) {
  // The shortcuts belong to the window and may outlive the pane; the guarded pointer then turns
  // the key press into nothing.
  const QPointer<QWidget> target(pane);
  for (const bool forward : {true, false}) {
    auto* shortcut = new QShortcut(
        forward ? QKeySequence(Qt::Key_F6) : QKeySequence(Qt::SHIFT | Qt::Key_F6), window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, [container, target, forward] {
      if (target) switchPane(container, target, forward);
    });
  }
}

}  // namespace userdesk::ui
