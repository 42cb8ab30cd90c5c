#pragma once

#include <QString>

#include <functional>

#include "data/data_source.h"

namespace userdesk {

// The link of a control bound to one field: finds the field by name while the table is open,
// tells the control when the field's value or the editing state changes, and asks it for its
// pending input when the table needs it.
class TFieldDataLink : public TDataLink {
 public:
  QString fieldName() const { return fieldName_; }
  void setFieldName(const QString& name);
  // The bound field; nullptr while the table is closed or has no field of that name.
  TField* field() const { return field_; }

  // The field can be changed through this control.
  bool canModify() const;
  // Asks for edit state when the field can be modified; returns whether the table is editing.
  bool edit();
  // The control holds input not yet written into the field.
  bool isModified() const { return modified_; }
  void setModified() { modified_ = true; }
  // Drops pending input: the control shows the field again.
  void reset();

  // Set by the control.
  std::function<void()> onDataChange;     // show the field's value again
  std::function<void()> onEditingChange;  // editing() changed
  std::function<void()> onUpdateData;     // write the pending input into the field now
  std::function<void()> onActiveChange;   // active() changed

 protected:
  void activeChanged() override;
  void editingChanged() override;
  void dataSetChanged() override { recordChanged(nullptr); }
  void dataSetScrolled(int) override { recordChanged(nullptr); }
  void recordChanged(TField* field) override;
  void updateData() override;

 private:
  void updateField();

  QString fieldName_;
  TField* field_ = nullptr;
  bool modified_ = false;
};

}  // namespace userdesk
