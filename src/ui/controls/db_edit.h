// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>

#include "data/field_data_link.h"
#include "data/text_codec.h"
#include "ui/controls/edit_input.h"
#include "ui/window/loadable.h"

namespace userdesk::data {
class TDataSource;
}  // namespace userdesk::data

namespace userdesk::ui {

// A one-line edit bound to one field: shows the current row's value of DataField and writes what
// the user types into it. It is read-only until the table is editing: every change (a key, a
// paste, an input-method commit, a drop, a command of its menu) first asks for edit state, and is
// dropped when the table cannot give it. Input stops at the field's size in characters. Its
// height follows its font (AutoSize): one line plus 8 pixels for the sunken border and margins.
class TDBEdit : public QLineEdit, public Loadable, private data::FieldControl {
  Q_OBJECT
  Q_PROPERTY(data::TDataSource* DataSource READ dataSource WRITE setDataSource)
  Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
  Q_PROPERTY(QByteArray PasswordChar READ passwordChar WRITE setPasswordChar)
  Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)

 public:
  explicit TDBEdit(QWidget* parent = nullptr);

  data::TDataSource* dataSource() const { return link_.dataSource(); }
  void setDataSource(data::TDataSource* source);
  QString dataField() const { return link_.fieldName(); }
  void setDataField(const QString& name) { link_.setFieldName(name); }
  // Shown in place of every character; empty shows the text itself.
  const data::Text& passwordChar() const { return passwordChar_; }
  void setPasswordChar(const data::Text& character);
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool on);

  data::TField* field() const { return link_.field(); }
  // The input limit in characters: the field's size while a text field is shown, else 0 (none).
  int inputLimit() const;
  // The edit holds a change not yet written into the field.
  bool isPending() const { return link_.isModified(); }
  // Typing could change the text now: the field can be modified, and the table is editing or a
  // keystroke's edit request can put it into edit state. The edit is write-protected until then,
  // but is read-only only when this is false.
  bool acceptsTyping() const;

  void loaded() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void showField() override;
  void writeField() override;
  void editingChanged() override;
  // The edit request: true when the edit may change its text now.
  bool requestEdit();
  void updateReadOnly();
  void setWritable(bool on);
  void adjustHeight();

  data::FieldDataLink link_{*this};
  InputLimit* limit_;
  CompositionWatch composition_;
  data::Text passwordChar_;
  bool autoSize_ = true;
};

}  // namespace userdesk::ui
