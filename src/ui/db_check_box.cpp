/*
 * Shows a field's value as a three-state check box and writes the user's choice back through
 * link_. showField turns the field's text into a check state, and writeField turns the state back
 * into text. A click asks the link for edit mode before it changes the state and marks it
 * modified; leaving the box asks the link to update the record. Errors from a click, from
 * Backspace or from the write on leaving are reported after the event.
 */
#include "ui/db_check_box.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "data/field.h"
#include "ui/event_errors.h"
#include "ui/focus_leave.h"
#include "ui/focus_navigation.h"

namespace {

// Whether text equals one of the ";"-separated alternatives, blanks around each ignored.
bool matchesAlternative(const userdesk::Text& text, const userdesk::Text& alternatives) {
  // With "Yes; True" the text "true" matches the second entry. An empty list splits into one empty
  // entry, which matches an empty text.
  for (const QByteArray& alternative : alternatives.split(';')) {
    if (qstricmp(alternative.trimmed().constData(), text.constData()) == 0) return true;
  }
  return false;
}

userdesk::Text firstAlternative(const userdesk::Text& alternatives) {
  // split returns at least one entry, so constFirst is valid even for an empty list; "Yes;True"
  // gives "Yes".
  return alternatives.split(';').constFirst().trimmed();
}

}  // namespace

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

void TDBCheckBox::setCaption(const userdesk::Text& caption) {
  caption_ = caption;
  setText(userdesk::toQString(caption));
}

void TDBCheckBox::setDataSource(userdesk::TDataSource* source) {
  link_.setDataSource(source);
}

void TDBCheckBox::showField() {
  const userdesk::TField* field = link_.field();
  if (!field) {
    setCheckState(Qt::Unchecked);
  } else if (field->isNull()) {
    setCheckState(Qt::PartiallyChecked);
  } else {
    const userdesk::Text text = field->editText();
    // The checked list is tried first, so a text found in both lists shows as checked.
    if (matchesAlternative(text, valueChecked_))
      setCheckState(Qt::Checked);
    else if (matchesAlternative(text, valueUnchecked_))
      setCheckState(Qt::Unchecked);
    else
      setCheckState(Qt::PartiallyChecked);
  }
}

void TDBCheckBox::writeField() {
  userdesk::TField* field = link_.field();
  if (!field) return;
  switch (checkState()) {
    case Qt::PartiallyChecked:
      // Grayed is written as a cleared field, although showField also grays a text that is in
      // neither list.
      field->clear();
      break;
    case Qt::Checked:
      field->setAsText(firstAlternative(valueChecked_));
      break;
    case Qt::Unchecked:
      field->setAsText(firstAlternative(valueUnchecked_));
      break;
  }
}

// The user never produces the grayed state: clear and grayed go to checked, checked to clear.
void TDBCheckBox::nextCheckState() {
  // Stays false when edit() throws as well as when it refuses, and then the box keeps its state.
  bool editing = false;
  userdesk::ui::succeedsOrReportsLater(this, [this, &editing] { editing = link_.edit(); });
  if (!editing) return;
  setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  link_.setModified();
}

void TDBCheckBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      userdesk::ui::nextFocusableSibling(this, false)->setFocus(Qt::OtherFocusReason);
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
      userdesk::ui::nextFocusableSibling(this, true)->setFocus(Qt::OtherFocusReason);
      return;
    case Qt::Key_Backspace:
      // Backspace only asks for edit mode; the check state is left alone.
      userdesk::ui::succeedsOrReportsLater(this, [this] { link_.edit(); });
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
  // Decided from the focus as it stands when the event arrives, before the base handler runs.
  const bool leaves = userdesk::ui::isFocusLeave(this, event);
  QCheckBox::focusOutEvent(event);
  if (!leaves) return;
  try {
    link_.updateRecord();
  } catch (...) {
    userdesk::ui::returnFocusAndReport(this, std::current_exception());
  }
}
