// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <Qt>

#include <optional>
#include <string>
#include <string_view>

#include "data/component.h"
#include "data/field_type.h"
#include "data/text_codec.h"

namespace userdesk::mysql {
struct Column;
}  // namespace userdesk::mysql

namespace userdesk::data {

class TADOTable;

// A field's value in a row buffer: the text in the code page, or nullopt for null.
using FieldValue = std::optional<Text>;

// One column of a table, as controls read and set it: converts between the stored value and
// the text shown and typed. Reads and sets the current row of its table.
class TField : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ fieldName WRITE setFieldName)
  Q_PROPERTY(QByteArray DisplayLabel READ displayLabel WRITE setDisplayLabel)
  Q_PROPERTY(int Size READ size WRITE setSize)
  Q_PROPERTY(TADOTable* DataSet READ dataSet WRITE setDataSet)

 public:
  ~TField() override;

  virtual FieldType dataType() const = 0;

  QString fieldName() const { return fieldName_; }
  void setFieldName(const QString& name) { fieldName_ = name; }
  const Text& displayLabel() const { return displayLabel_; }
  void setDisplayLabel(const Text& label) { displayLabel_ = label; }
  // The display label, or the field name when there is none: what messages and titles show.
  Text displayName() const;
  int size() const { return size_; }
  void setSize(int size) { size_ = size; }

  TADOTable* dataSet() const { return dataSet_; }
  // Joins the table's field list (and leaves the previous one's).
  void setDataSet(TADOTable* table);
  // The bound column of the open table; -1 while the table is closed.
  int columnIndex() const { return column_; }
  // A secret field (its control masks it): messages name it but never show its value.
  bool isConcealed() const { return concealed_; }
  void setConcealed(bool concealed) { concealed_ = concealed; }

  // --- the current row -----------------------------------------------------------------
  bool isNull() const;
  Text asText() const { return displayText(); }
  // No display or edit formats: both texts are the same.
  Text displayText() const;
  Text editText() const { return displayText(); }
  // Only in edit or insert state. Throws EDatabaseError, also when the value is not
  // representable (see isRepresentable()).
  void setAsText(const Text& text);
  void clear();
  // Whether the current row's stored value shows in the code page without substitutes. One that
  // does not is never written back: every change of it is refused, so no "?" replaces the
  // characters the code page lacks.
  bool isRepresentable() const;
  // Throws EDatabaseError when the field's value is not representable.
  void checkRepresentable() const;
  // Bound, not read-only, and the table can be modified.
  bool canModify() const;

  // The display text of any row the table shows (see TADOTable::rowCount()).
  Text displayTextAt(int row) const;

  virtual Qt::Alignment alignment() const = 0;
  // Whether a control may accept the character as typed input.
  virtual bool isValidChar(char c) const = 0;

  // --- for the table ---------------------------------------------------------------------
  // Throws EDatabaseError (prefixed with the table's name) when the column cannot hold the field.
  // Throws the open's type or size mismatch when the column cannot hold this field.
  void checkCanBind(const mysql::Column& description) const;
  void bind(int column, const mysql::Column& description);
  void unbind() { column_ = -1; }
  // Stored value (UTF-8 from the data-access layer) to buffer value, and back.
  virtual FieldValue fromStored(std::optional<std::string_view> stored) const = 0;
  virtual std::optional<std::string> toStored(const FieldValue& value) const = 0;

 protected:
  explicit TField(QObject* owner, int defaultSize);

  // The buffer value for a text set by a control; throws EDatabaseError when invalid.
  virtual FieldValue parse(const Text& text) const = 0;
  virtual Text format(const FieldValue& value) const = 0;
  // Throws when a column of the given type and size cannot back this field.
  virtual void checkColumn(FieldType columnType, std::uint64_t columnSize) const = 0;
  [[noreturn]] void typeMismatch(FieldType columnType) const;

 private:
  QString fieldName_;
  Text displayLabel_;
  int size_;
  TADOTable* dataSet_ = nullptr;
  int column_ = -1;
  bool concealed_ = false;
};

// A 32-bit signed integer field.
class TIntegerField : public TField {
  Q_OBJECT

 public:
  explicit TIntegerField(QObject* owner = nullptr) : TField(owner, 0) {}

  FieldType dataType() const override { return FieldType::Integer; }
  Qt::Alignment alignment() const override { return Qt::AlignRight; }
  bool isValidChar(char c) const override { return c == '+' || c == '-' || (c >= '0' && c <= '9'); }

  FieldValue fromStored(std::optional<std::string_view> stored) const override;
  std::optional<std::string> toStored(const FieldValue& value) const override;

 protected:
  FieldValue parse(const Text& text) const override;
  Text format(const FieldValue& value) const override { return value.value_or(Text()); }
  void checkColumn(FieldType columnType, std::uint64_t columnSize) const override;
};

// A text field of at most Size characters, as the server's character columns count them. Text
// set into it is cut at the last whole character within Size; stored text is read whole.
class TStringField : public TField {
  Q_OBJECT

 public:
  explicit TStringField(QObject* owner = nullptr) : TField(owner, 20) {}

  FieldType dataType() const override { return FieldType::String; }
  Qt::Alignment alignment() const override { return Qt::AlignLeft; }
  bool isValidChar(char) const override { return true; }

  FieldValue fromStored(std::optional<std::string_view> stored) const override;
  std::optional<std::string> toStored(const FieldValue& value) const override;

 protected:
  FieldValue parse(const Text& text) const override;
  Text format(const FieldValue& value) const override { return value.value_or(Text()); }
  void checkColumn(FieldType columnType, std::uint64_t columnSize) const override;
};

}  // namespace userdesk::data
