#pragma once

#include <QCheckBox>

#include "data/field_data_link.h"
#include "data/text_codec.h"
#include "ui/loadable.h"

namespace userdesk {
class TDataSource;
}

// A check box bound to one field: checked when the field's text matches ValueChecked, clear
// when it matches ValueUnchecked, grayed otherwise (null included). Each of the two is a list of
// alternatives separated by ";", compared without regard to letter case.
class TDBCheckBox : public QCheckBox,
                    public userdesk::ui::Loadable,
                    private userdesk::TFieldControl {
  Q_OBJECT
  Q_PROPERTY(QByteArray Caption READ caption WRITE setCaption)
  Q_PROPERTY(userdesk::TDataSource* DataSource READ dataSource WRITE setDataSource)
  Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
  Q_PROPERTY(QByteArray ValueChecked READ valueChecked WRITE setValueChecked)
  Q_PROPERTY(QByteArray ValueUnchecked READ valueUnchecked WRITE setValueUnchecked)

 public:
  explicit TDBCheckBox(QWidget* parent = nullptr);

  const userdesk::Text& caption() const { return caption_; }
  void setCaption(const userdesk::Text& caption);
  userdesk::TDataSource* dataSource() const { return link_.dataSource(); }
  void setDataSource(userdesk::TDataSource* source);
  QString dataField() const { return link_.fieldName(); }
  void setDataField(const QString& name) { link_.setFieldName(name); }
  const userdesk::Text& valueChecked() const { return valueChecked_; }
  void setValueChecked(const userdesk::Text& values) { valueChecked_ = values; }
  const userdesk::Text& valueUnchecked() const { return valueUnchecked_; }
  void setValueUnchecked(const userdesk::Text& values) { valueUnchecked_ = values; }

  void loaded() override { showField(); }

 protected:
  void nextCheckState() override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void showField() override;
  void writeField() override;

  userdesk::TFieldDataLink link_{*this};
  userdesk::Text caption_;
  userdesk::Text valueChecked_ = "True";
  userdesk::Text valueUnchecked_ = "False";
};
