// SPDX-License-Identifier: MIT
#include "ui/controls/db_radio_group.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>

#include "data/field.h"
#include "ui/controls/event_errors.h"
#include "ui/controls/focus_leave.h"
#include "ui/controls/group_button.h"
#include "ui/window/focus_navigation.h"

namespace userdesk::ui {

using namespace data;

TDBRadioGroup::TDBRadioGroup(QWidget* parent) : TGroupBox(parent) {
  connect(qApp, &QApplication::focusChanged, this, &TDBRadioGroup::focusChanged);
}

void TDBRadioGroup::writeField() {
  if (TField* field = link_.field()) field->setAsText(value_);
}

void TDBRadioGroup::setDataSource(TDataSource* source) {
  link_.setDataSource(source);
}

void TDBRadioGroup::setItems(const QByteArrayList& items) {
  items_ = items;
  qDeleteAll(buttons_);
  buttons_.clear();
  for (int i = 0; i < items_.size(); ++i) {
    auto* button = new GroupButton(toQString(items_[i]), this);
    ui::setTabOrder(button, i);
    button->onClick = [this, i] { buttonClicked(i); };
    buttons_.append(button);
  }
  itemIndex_ = -1;
  arrangeButtons();
}

void TDBRadioGroup::setColumns(int columns) {
  columns_ = qMax(1, columns);
  arrangeButtons();
}

void TDBRadioGroup::loaded() {
  arrangeButtons();
  showField();
}

Text TDBRadioGroup::buttonValue(int index) const {
  if (index < values_.size() && !values_[index].isEmpty()) return values_[index];
  return items_[index];
}

// Columns of equal width inside the frame, with the rows sharing the height below the caption.
void TDBRadioGroup::arrangeButtons() {
  if (buttons_.isEmpty()) return;
  const int count = int(buttons_.size());
  const int rows = (count + columns_ - 1) / columns_;
  const int buttonWidth = (width() - 10) / columns_;
  const int available = height() - QFontMetrics(font()).height() - 5;
  const int buttonHeight = available / rows;
  const int topMargin = QFontMetrics(font()).height() + 1 + (available % rows) / 2;
  for (int i = 0; i < count; ++i) {
    buttons_[i]->setGeometry(i / rows * buttonWidth + 8, i % rows * buttonHeight + topMargin,
                             buttonWidth, buttonHeight);
  }
}

void TDBRadioGroup::showField() {
  const TField* field = link_.field();
  const Text value = field ? field->editText() : Text();
  if (value == value_) return;
  value_ = value;
  select(indexOfValue(value));
}

int TDBRadioGroup::indexOfValue(const Text& value) const {
  for (int i = 0; i < buttons_.size(); ++i) {
    if (buttonValue(i) == value) return i;
  }
  return -1;
}

// Only the selected button is a tab stop. When the selected button had the focus, the newly
// selected one takes it; with none selected the focus stays where it is.
void TDBRadioGroup::select(int index) {
  const bool hadFocus = itemIndex_ >= 0 && buttons_[itemIndex_]->hasFocus();
  itemIndex_ = index;
  for (int i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setChecked(i == index);
    buttons_[i]->setFocusPolicy(i == index ? Qt::StrongFocus : Qt::ClickFocus);
  }
  if (hadFocus && index >= 0) buttons_[index]->setFocus(Qt::OtherFocusReason);
}

// A click selects only when the row can be edited; the choice is written into the field with
// the row's other pending input.
void TDBRadioGroup::buttonClicked(int index) {
  bool editing = false;
  succeedsOrReportsLater(this, [this, &editing] { editing = link_.edit(); });
  if (!editing) return;
  value_ = buttonValue(index);
  select(index);
  link_.setModified();
}

// Keys its buttons leave to the group: Backspace makes the edit request, Esc shows the field again.
void TDBRadioGroup::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Backspace:
      succeedsOrReportsLater(this, [this] { link_.edit(); });
      return;
    case Qt::Key_Escape:
      link_.reset();
      return;
    default:
      TGroupBox::keyPressEvent(event);
  }
}

void TDBRadioGroup::focusChanged(QWidget* old, QWidget* now) {
  if (!old || !isAncestorOf(old) || !leavesForSameWindow(this, now)) return;
  try {
    link_.updateRecord();
  } catch (...) {
    QWidget* target = buttons_.value(qMax(itemIndex_, 0));
    returnFocusAndReport(target ? target : this, std::current_exception());
  }
}

void TDBRadioGroup::resizeEvent(QResizeEvent* event) {
  TGroupBox::resizeEvent(event);
  arrangeButtons();
}

void TDBRadioGroup::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) arrangeButtons();
  TGroupBox::changeEvent(event);
}

}  // namespace userdesk::ui
