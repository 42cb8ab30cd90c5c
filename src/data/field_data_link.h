// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "data/data_source.h"

namespace userdesk::data {

// What every control bound to one field does when its link calls on it. The controls differ only
// in how they show and write a value; the link decides when.
class FieldControl {
 public:
  // Show the field's value again (the link's field(), nothing when there is none).
  virtual void showField() = 0;
  // Write the pending value into the link's field.
  virtual void writeField() = 0;
  // The link's editing() changed.
  virtual void editingChanged() {}

 protected:
  FieldControl() = default;
  ~FieldControl() = default;
  FieldControl(const FieldControl&) = delete;
  FieldControl& operator=(const FieldControl&) = delete;
};

// The link of a control bound to one field: finds the field by name while the table is open,
// tells the control when the field's value or the editing state changes, and asks it for its
// pending input when the table needs it. The control owns its link as a member, so the link,
// which never calls back while it is destroyed, goes before the control it calls.
class FieldDataLink : public DataLink {
 public:
  explicit FieldDataLink(FieldControl& control) : control_(control) {}

  QString fieldName() const { return fieldName_; }
  void setFieldName(const QString& name);
  // The bound field; nullptr while the table is closed or has no field of that name.
  TField* field() const { return field_; }

  // The field can be changed through this control.
  bool canModify() const;
  // Asks for edit state when the field can be modified; returns whether the table is editing.
  // Throws EDatabaseError when the field's value cannot be changed without losing characters.
  bool edit();
  // The control holds input not yet written into the field.
  bool isModified() const { return modified_; }
  void setModified() { modified_ = true; }
  // Drops pending input: the control shows the field again.
  void reset();
  // Writes pending input into the field now; nothing when none is pending. When the write fails
  // the input stays pending and the error continues to the caller.
  void updateRecord();

 protected:
  void activeChanged() override;
  void editingChanged() override { control_.editingChanged(); }
  void dataSetChanged() override { recordChanged(nullptr); }
  void dataSetScrolled(int) override { recordChanged(nullptr); }
  void recordChanged(TField* field) override;
  void updateData() override { updateRecord(); }

 private:
  void updateField();

  FieldControl& control_;
  QString fieldName_;
  TField* field_ = nullptr;
  bool modified_ = false;
  // The control's own write is under way: its field's change is not shown back to it.
  bool writing_ = false;
};

}  // namespace userdesk::data
