#pragma once

#include <QLineEdit>

#include "data/field_data_link.h"
#include "data/text_codec.h"
#include "ui/loadable.h"

namespace userdesk {
class TDataSource;
}

// A one-line edit bound to one field: shows the current row's value of DataField. Its height
// follows its font (AutoSize): one line plus 8 pixels for the sunken border and margins.
class TDBEdit : public QLineEdit, public userdesk::ui::Loadable, private userdesk::TFieldControl {
  Q_OBJECT
  Q_PROPERTY(userdesk::TDataSource* DataSource READ dataSource WRITE setDataSource)
  Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
  Q_PROPERTY(QByteArray PasswordChar READ passwordChar WRITE setPasswordChar)
  Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)

 public:
  explicit TDBEdit(QWidget* parent = nullptr);

  userdesk::TDataSource* dataSource() const { return link_.dataSource(); }
  void setDataSource(userdesk::TDataSource* source);
  QString dataField() const { return link_.fieldName(); }
  void setDataField(const QString& name) { link_.setFieldName(name); }
  // Shown in place of every character; empty shows the text itself.
  const userdesk::Text& passwordChar() const { return passwordChar_; }
  void setPasswordChar(const userdesk::Text& character);
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool on);

  userdesk::TField* field() const { return link_.field(); }

  void loaded() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void showField() override;
  void writeField() override {}
  void editingChanged() override;
  void adjustHeight();

  userdesk::TFieldDataLink link_{*this};
  userdesk::Text passwordChar_;
  bool autoSize_ = true;
};
