// SPDX-License-Identifier: MIT
#include "ui/window/focus_navigation.h"

#include <QWidget>

#include <algorithm>

namespace userdesk::ui {

namespace {

// Works out which control the keyboard focus goes to next. The declared order is kept as a dynamic
// property on each control; one container's children are sorted by it, and the whole tree is
// flattened depth first from those sorted lists. Tab walks the flat sequence, while the sibling
// search stays under one parent. Both build their list anew on each call, so a changed order or a
// disabled control counts at once.
constexpr char kTabOrderProperty[] = "userdeskTabOrder";

// The child controls of a container, by tab order; controls without one follow in creation
// order.
QList<QWidget*> orderedChildren(const QWidget* container) {
  QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  children.removeIf([](const QWidget* child) { return child->isWindow(); });
  std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
    const int orderA = tabOrder(a);
    const int orderB = tabOrder(b);
    // Two controls without an order compare as equal, so the stable sort leaves them as found:
    // orders 2, -1, 0 become 0, 2, -1.
    if (orderA < 0 || orderB < 0) return orderA >= 0 && orderB < 0;
    return orderA < orderB;
  });
  return children;
}

void appendSequence(const QWidget* container, QList<QWidget*>& sequence) {
  for (QWidget* child : orderedChildren(container)) {
    sequence.append(child);
    appendSequence(child, sequence);
  }
}

}  // namespace

int tabOrder(const QWidget* control) {
  const QVariant order = control->property(kTabOrderProperty);
  return order.isValid() ? order.toInt() : -1;
}

void setTabOrder(QWidget* control, int order) {
  control->setProperty(kTabOrderProperty, order);
}

bool canFocus(const QWidget* control) {
  // Visibility is asked relative to the window, so a control counts even before its window is
  // shown.
  return control->focusPolicy() != Qt::NoFocus && control->isEnabled() &&
         control->isVisibleTo(control->window());
}

bool isTabStop(const QWidget* control) {
  return canFocus(control) && (control->focusPolicy() & Qt::TabFocus);
}

QList<QWidget*> tabSequence(QWidget* container) {
  QList<QWidget*> sequence;
  appendSequence(container, sequence);
  return sequence;
}

QWidget* nextTabStop(QWidget* container, QWidget* from, bool forward) {
  const QList<QWidget*> sequence = tabSequence(container);
  const qsizetype count = sequence.size();
  if (count == 0) return nullptr;
  const qsizetype start = sequence.indexOf(from);
  // The last step comes back to from itself, so a lone tab stop is its own successor. The second
  // modulo keeps the index positive: going back from 0 among 4 gives (-1 + 4) % 4 = 3.
  for (qsizetype step = 1; step <= count; ++step) {
    qsizetype index;
    if (start < 0)
      index = forward ? step - 1 : count - step;
    else
      index = ((start + (forward ? step : -step)) % count + count) % count;
    if (isTabStop(sequence[index])) return sequence[index];
  }
  return nullptr;
}

QWidget* nextFocusableSibling(QWidget* from, bool forward) {
  const QWidget* parent = from->parentWidget();
  if (!parent) return from;
  const QList<QWidget*> siblings = orderedChildren(parent);
  const qsizetype count = siblings.size();
  const qsizetype start = siblings.indexOf(from);
  // Stops one step short of a full round, since from is the answer anyway when no sibling
  // qualifies.
  for (qsizetype step = 1; step < count; ++step) {
    const qsizetype index = ((start + (forward ? step : -step)) % count + count) % count;
    if (canFocus(siblings[index])) return siblings[index];
  }
  return from;
}

}  // namespace userdesk::ui
