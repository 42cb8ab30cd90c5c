// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayList>
#include <QList>

#include "data/field_data_link.h"
#include "ui/controls/group_box.h"

namespace userdesk::data {
class TDataSource;
}  // namespace userdesk::data

namespace userdesk::ui {

class GroupButton;

// A group of radio buttons bound to one field: the button whose value equals the field's text is
// selected, none when no value matches. It makes one button per item of Items, laid out in
// Columns columns of equal width below the caption. The value of button i is Values[i] when that
// entry exists and is not empty, otherwise Items[i]. Only the selected button is a tab stop.
class TDBRadioGroup : public TGroupBox, private data::FieldControl {
  Q_OBJECT
  Q_PROPERTY(data::TDataSource* DataSource READ dataSource WRITE setDataSource)
  Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
  Q_PROPERTY(QByteArrayList Items READ items WRITE setItems)
  Q_PROPERTY(QByteArrayList Values READ values WRITE setValues)
  Q_PROPERTY(int Columns READ columns WRITE setColumns)

 public:
  explicit TDBRadioGroup(QWidget* parent = nullptr);

  data::TDataSource* dataSource() const { return link_.dataSource(); }
  void setDataSource(data::TDataSource* source);
  QString dataField() const { return link_.fieldName(); }
  void setDataField(const QString& name) { link_.setFieldName(name); }
  const QByteArrayList& items() const { return items_; }
  void setItems(const QByteArrayList& items);
  const QByteArrayList& values() const { return values_; }
  void setValues(const QByteArrayList& values) { values_ = values; }
  int columns() const { return columns_; }
  void setColumns(int columns);

  const QList<GroupButton*>& buttons() const { return buttons_; }
  // The selected button, -1 when none is.
  int itemIndex() const { return itemIndex_; }
  // The value of the selected button as last shown or chosen; empty when none.
  const data::Text& value() const { return value_; }

  void loaded() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  data::Text buttonValue(int index) const;
  // The first button whose value equals value exactly; -1 when none does.
  int indexOfValue(const data::Text& value) const;
  void arrangeButtons();
  void showField() override;
  void writeField() override;
  void select(int index);
  void buttonClicked(int index);
  // Leaving the group (not moving between its buttons) writes the choice.
  void focusChanged(QWidget* old, QWidget* now);

  data::FieldDataLink link_{*this};
  QByteArrayList items_;
  QByteArrayList values_;
  int columns_ = 1;
  QList<GroupButton*> buttons_;
  int itemIndex_ = -1;
  data::Text value_;
};

}  // namespace userdesk::ui
