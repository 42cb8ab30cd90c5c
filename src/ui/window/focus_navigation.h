// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

class QWidget;

namespace userdesk::ui {

// A control's place in the tab order among its siblings, as its window declares it; -1 for
// controls without one (labels).
int tabOrder(const QWidget* control);
void setTabOrder(QWidget* control, int order);

// The control can receive the keyboard focus now: shown, enabled and not refusing focus.
bool canFocus(const QWidget* control);
// It can receive the focus and Tab visits it.
bool isTabStop(const QWidget* control);

// Every control inside container, in tab order, depth first: each container's children come
// right after it.
QList<QWidget*> tabSequence(QWidget* container);

// The next (forward) or previous tab stop after from, wrapping at both ends; from a control
// outside the sequence, the first or last one. nullptr when there is no tab stop.
QWidget* nextTabStop(QWidget* container, QWidget* from, bool forward);

// For the arrow keys: the next or previous sibling of from, in tab order, that can receive the
// focus, tab stop or not, wrapping; from itself when there is no other.
QWidget* nextFocusableSibling(QWidget* from, bool forward);

}  // namespace userdesk::ui
