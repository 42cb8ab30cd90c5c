// SPDX-License-Identifier: MIT
#include "ui/accessibility/state_description.h"

#include <QAccessible>
#include <QWidget>

#include "ui/accessibility/dataset_state_text.h"

namespace userdesk::ui {

StateDescription::StateDescription(data::TDataSource* source, QList<QWidget*> controls,
                                   QObject* owner)
    : QObject(owner) {
  for (QWidget* control : controls) controls_.append(control);
  setDataSource(source);
  update();
}

StateDescription::~StateDescription() {
  // Detaching while the members still exist lets a callback raised by it run update() on a whole
  // object.
  setDataSource(nullptr);
}

void StateDescription::update() {
  const QString text = datasetStateText(active() ? dataSet() : nullptr);
  // Several link callbacks lead here for one change; equal text stops them from setting the
  // descriptions again.
  if (text == text_) return;
  text_ = text;
  for (const QPointer<QWidget>& control : controls_) {
    // QPointer turns null when its widget is destroyed, so controls may go before this object.
    if (!control) continue;
    control->setAccessibleDescription(text);
  }
}

}  // namespace userdesk::ui
