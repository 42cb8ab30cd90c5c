// SPDX-License-Identifier: MIT
#include "data/field_data_link.h"

#include "data/ado_table.h"

namespace userdesk::data {

void FieldDataLink::setFieldName(const QString& name) {
  if (name == fieldName_) return;
  fieldName_ = name;
  updateField();
}

void FieldDataLink::updateField() {
  TField* field = active() && dataSet() ? dataSet()->findField(fieldName_) : nullptr;
  if (field == field_) return;
  field_ = field;
  modified_ = false;
  control_.showField();
}

bool FieldDataLink::canModify() const {
  return field_ && field_->canModify();
}

bool FieldDataLink::edit() {
  if (!canModify()) return editing();
  // Refused before any input is taken: the control shows the value with substitutes.
  field_->checkRepresentable();
  DataLink::edit();
  return editing();
}

void FieldDataLink::reset() {
  recordChanged(nullptr);
}

void FieldDataLink::activeChanged() {
  const TField* before = field_;
  updateField();
  if (field_ == before) {
    modified_ = false;
    control_.showField();
  }
}

void FieldDataLink::recordChanged(TField* field) {
  // A change the control writes itself leaves it as it is (caret, selection, undo).
  if (field && (field != field_ || writing_)) return;
  modified_ = false;
  control_.showField();
}

void FieldDataLink::updateRecord() {
  if (!modified_ || !field_) return;
  writing_ = true;
  struct Done {
    bool& writing;
    ~Done() { writing = false; }
  } done{writing_};
  control_.writeField();
  modified_ = false;
}

}  // namespace userdesk::data
