/*
 * A radio button that leaves its checked state alone on a click and calls onClick instead, while
 * the arrow keys move the focus and click the button they reach.
 */
#include "ui/group_button.h"

#include <QKeyEvent>

#include "ui/focus_navigation.h"

TGroupButton::TGroupButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
  setAutoExclusive(false);
  setFocusPolicy(Qt::ClickFocus);
}

TGroupButton::~TGroupButton() = default;

void TGroupButton::nextCheckState() {
  if (onClick) onClick();
}

void TGroupButton::keyPressEvent(QKeyEvent* event) {
  bool forward = false;
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
      forward = true;
      [[fallthrough]];
    case Qt::Key_Left:
    case Qt::Key_Up: {
      QWidget* next = userdesk::ui::nextFocusableSibling(this, forward);
      // Getting this button back means there is nowhere to go; the key is still used up.
      if (next != this) {
        next->setFocus(Qt::OtherFocusReason);
        auto* button = qobject_cast<TGroupButton*>(next);
        if (button && !button->isChecked()) button->click();
      }
      return;
    }
    default:
      QRadioButton::keyPressEvent(event);
  }
}
