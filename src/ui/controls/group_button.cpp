// SPDX-License-Identifier: MIT
#include "ui/controls/group_button.h"

#include <QKeyEvent>

#include "ui/window/focus_navigation.h"

namespace userdesk::ui {

GroupButton::GroupButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
  // Without this Qt would uncheck sibling buttons by itself; here the checked state is left to the
  // onClick handler.
  setAutoExclusive(false);
  setFocusPolicy(Qt::ClickFocus);
}

GroupButton::~GroupButton() = default;

// The base toggle is not called, so a click alone leaves the checked state as it was.
void GroupButton::nextCheckState() {
  if (onClick) onClick();
}

void GroupButton::keyPressEvent(QKeyEvent* event) {
  bool forward = false;
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
      forward = true;
      [[fallthrough]];
    case Qt::Key_Left:
    case Qt::Key_Up: {
      QWidget* next = nextFocusableSibling(this, forward);
      if (next != this) {
        next->setFocus(Qt::OtherFocusReason);
        auto* button = qobject_cast<GroupButton*>(next);
        // click() reaches the neighbour's nextCheckState and so its onClick; a neighbour already
        // checked only gets the focus.
        if (button && !button->isChecked()) button->click();
      }
      return;
    }
    default:
      QRadioButton::keyPressEvent(event);
  }
}

}  // namespace userdesk::ui
