// SPDX-License-Identifier: MIT
#pragma once

#include <QCheckBox>

#include "data/field_data_link.h"
#include "data/text_codec.h"
#include "ui/window/loadable.h"

namespace userdesk::data {
class TDataSource;
}  // namespace userdesk::data

namespace userdesk::ui {

// A check box bound to one field: checked when the field's text matches ValueChecked, clear
// when it matches ValueUnchecked, grayed otherwise (null included). Each of the two is a list of
// alternatives separated by ";", compared without regard to letter case.
class TDBCheckBox : public QCheckBox, public Loadable, private data::FieldControl {
  Q_OBJECT
  Q_PROPERTY(QByteArray Caption READ caption WRITE setCaption)
  Q_PROPERTY(data::TDataSource* DataSource READ dataSource WRITE setDataSource)
  Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
  Q_PROPERTY(QByteArray ValueChecked READ valueChecked WRITE setValueChecked)
  Q_PROPERTY(QByteArray ValueUnchecked READ valueUnchecked WRITE setValueUnchecked)

 public:
  explicit TDBCheckBox(QWidget* parent = nullptr);

  const data::Text& caption() const { return caption_; }
  void setCaption(const data::Text& caption);
  data::TDataSource* dataSource() const { return link_.dataSource(); }
  void setDataSource(data::TDataSource* source);
  QString dataField() const { return link_.fieldName(); }
  void setDataField(const QString& name) { link_.setFieldName(name); }
  const data::Text& valueChecked() const { return valueChecked_; }
  void setValueChecked(const data::Text& values) { valueChecked_ = values; }
  const data::Text& valueUnchecked() const { return valueUnchecked_; }
  void setValueUnchecked(const data::Text& values) { valueUnchecked_ = values; }

  void loaded() override { showField(); }

 protected:
  void nextCheckState() override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void showField() override;
  void writeField() override;

  data::FieldDataLink link_{*this};
  data::Text caption_;
  data::Text valueChecked_ = "True";
  data::Text valueUnchecked_ = "False";
};

}  // namespace userdesk::ui
