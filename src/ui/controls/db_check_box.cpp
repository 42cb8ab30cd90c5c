// SPDX-License-Identifier: MIT
#include "ui/controls/db_check_box.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "data/field.h"
#include "ui/controls/event_errors.h"
#include "ui/controls/focus_leave.h"
#include "ui/window/focus_navigation.h"

namespace userdesk::ui {

using namespace data;

namespace {

// Whether text equals one of the ";"-separated alternatives, blanks around each ignored.
bool matchesAlternative(const Text& text, const Text& alternatives) {
  for (const QByteArray& alternative : alternatives.split(';')) {
    // Blanks are trimmed from the alternatives but not from the field's text: "Y; Yes" matches
    // "yes" but not " yes".
    if (qstricmp(alternative.trimmed().constData(), text.constData()) == 0) return true;
  }
  return false;
}

Text firstAlternative(const Text& alternatives) {
  // Splitting yields at least one entry even for an empty list, so constFirst() is valid and the
  // result is then empty.
  return alternatives.split(';').constFirst().trimmed();
}

}  // namespace

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

void TDBCheckBox::setCaption(const Text& caption) {
  caption_ = caption;
  setText(toQString(caption));
}

void TDBCheckBox::setDataSource(TDataSource* source) {
  link_.setDataSource(source);
}

void TDBCheckBox::showField() {
  const TField* field = link_.field();
  if (!field) {
    setCheckState(Qt::Unchecked);
  } else if (field->isNull()) {
    // Null and grayed stand for each other: writeField() clears the field for this state.
    setCheckState(Qt::PartiallyChecked);
  } else {
    const Text text = field->editText();
    // ValueChecked is tested first, so a text found in both lists shows as checked.
    if (matchesAlternative(text, valueChecked_))
      setCheckState(Qt::Checked);
    else if (matchesAlternative(text, valueUnchecked_))
      setCheckState(Qt::Unchecked);
    else
      setCheckState(Qt::PartiallyChecked);
  }
}

void TDBCheckBox::writeField() {
  TField* field = link_.field();
  if (!field) return;
  switch (checkState()) {
    case Qt::PartiallyChecked:
      field->clear();
      break;
    case Qt::Checked:
      // Just the first alternative is ever stored: with "Y;Yes", a field that held "Yes" still
      // shows as checked, but a write from the checked state stores "Y".
      field->setAsText(firstAlternative(valueChecked_));
      break;
    case Qt::Unchecked:
      field->setAsText(firstAlternative(valueUnchecked_));
      break;
  }
}

// The user never produces the grayed state: clear and grayed go to checked, checked to clear.
void TDBCheckBox::nextCheckState() {
  // Starts false so that an edit request that throws before the assignment counts as refused and
  // leaves the box as it was.
  bool editing = false;
  succeedsOrReportsLater(this, [this, &editing] { editing = link_.edit(); });
  if (!editing) return;
  setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  // Nothing reaches the field yet; the mark leaves the change pending until focusOutEvent() asks
  // the link to update the record.
  link_.setModified();
}

void TDBCheckBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      // Arrow keys move the focus and return, so QCheckBox never handles them and the state stays
      // unchanged.
      nextFocusableSibling(this, false)->setFocus(Qt::OtherFocusReason);
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
      nextFocusableSibling(this, true)->setFocus(Qt::OtherFocusReason);
      return;
    case Qt::Key_Backspace:
      succeedsOrReportsLater(this, [this] { link_.edit(); });
      return;
    case Qt::Key_Escape:
      link_.reset();
      return;
    default:
      QCheckBox::keyPressEvent(event);
  }
}

// Leaving the box writes its state; a refused write keeps the focus here.
void TDBCheckBox::focusOutEvent(QFocusEvent* event) {
  const bool leaves = isFocusLeave(this, event);
  QCheckBox::focusOutEvent(event);
  if (!leaves) return;
  try {
    link_.updateRecord();
  } catch (...) {
    // Qt does not support exceptions that leave an event handler, so a failed write is caught here
    // and handed on for reporting.
    returnFocusAndReport(this, std::current_exception());
  }
}

}  // namespace userdesk::ui
