#include "data/field_data_link.h"

#include "data/ado_table.h"

namespace userdesk {

void TFieldDataLink::setFieldName(const QString& name) {
  if (name == fieldName_) return;
  fieldName_ = name;
  updateField();
}

void TFieldDataLink::updateField() {
  TField* field = active() && dataSet() ? dataSet()->findField(fieldName_) : nullptr;
  if (field == field_) return;
  field_ = field;
  modified_ = false;
  control_.showField();
}

bool TFieldDataLink::canModify() const {
  return field_ && field_->canModify();
}

bool TFieldDataLink::edit() {
  if (!canModify()) return editing();
  // Refused before any input is taken: the control shows the value with substitutes.
  field_->checkRepresentable();
  TDataLink::edit();
  return editing();
}

void TFieldDataLink::reset() {
  recordChanged(nullptr);
}

void TFieldDataLink::activeChanged() {
  const TField* before = field_;
  updateField();
  if (field_ == before) {
    modified_ = false;
    control_.showField();
  }
}

void TFieldDataLink::recordChanged(TField* field) {
  // A change the control writes itself leaves it as it is (caret, selection, undo).
  if (field && (field != field_ || writing_)) return;
  modified_ = false;
  control_.showField();
}

void TFieldDataLink::updateRecord() {
  if (!modified_ || !field_) return;
  writing_ = true;
  struct Done {
    bool& writing;
    ~Done() { writing = false; }
  } done{writing_};
  control_.writeField();
  modified_ = false;
}

}  // namespace userdesk
