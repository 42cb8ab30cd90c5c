// SPDX-License-Identifier: MIT
#include "data/field.h"

#include <charconv>
#include <limits>

#include "data/ado_table.h"
#include "data/db_errors.h"
#include "data/mysql/column.h"
#include "data/observers.h"

namespace userdesk::data {

// Converts field values between the stored UTF-8, the buffer text in the code page, and the text
// shown or typed. Reads take the buffer value from the table and pass it to format(); changes go
// through the editing and representability checks, then parse(), then back to the table. The
// integer and string fields supply the conversions and decide in checkColumn() which columns they
// can be bound to. Without a table, reads give null or empty text and changes do nothing.
TField::TField(QObject* owner, int defaultSize) : TComponent(owner), size_(defaultSize) {}

TField::~TField() {
  setDataSet(nullptr);
}

Text TField::displayName() const {
  return displayLabel_.isEmpty() ? toText(fieldName_) : displayLabel_;
}

void TField::setDataSet(TADOTable* table) {
  switchSubject(dataSet_, table, this, &TADOTable::removeField, &TADOTable::addField);
}

bool TField::isNull() const {
  return !dataSet_ || !dataSet_->fieldValue(this).has_value();
}

Text TField::displayText() const {
  return dataSet_ ? format(dataSet_->fieldValue(this)) : Text();
}

Text TField::displayTextAt(int row) const {
  return dataSet_ ? format(dataSet_->rowValue(row, this)) : Text();
}

void TField::setAsText(const Text& text) {
  if (!dataSet_) return;
  dataSet_->checkEditing();
  checkRepresentable();
  // parse() runs before the table is touched, so a text it refuses leaves the field's value as it
  // was.
  dataSet_->setFieldValue(this, parse(text));
}

void TField::clear() {
  if (!dataSet_) return;
  dataSet_->checkEditing();
  checkRepresentable();
  dataSet_->setFieldValue(this, std::nullopt);
}

bool TField::isRepresentable() const {
  if (!dataSet_) return true;
  const std::optional<std::string_view> stored = dataSet_->storedValue(this);
  // Without a stored value there are no characters to lose, so the field can be changed.
  return !stored || TextCodec::locale().represents(*stored);
}

void TField::checkRepresentable() const {
  if (isRepresentable()) return;
  throw EDatabaseError("Field '" + displayName() + "' holds characters that the character set " +
                       TextCodec::locale().codeSet() + " cannot show; it cannot be changed here");
}

bool TField::canModify() const {
  return column_ >= 0 && dataSet_ && dataSet_->canModify();
}

void TField::checkCanBind(const mysql::Column& description) const {
  const std::optional<FieldType> type = classifyColumn(description);
  // A column that classifyColumn() cannot place becomes Unknown, which both field classes refuse
  // as a type mismatch.
  checkColumn(type.value_or(FieldType::Unknown), description.size);
}

void TField::bind(int column, const mysql::Column& description) {
  // Checked first, so a column that does not fit throws before column_ changes.
  checkCanBind(description);
  column_ = column;
}

void TField::typeMismatch(FieldType columnType) const {
  // Takes the message prefix from the table, so a field must have joined one before its column is
  // checked.
  throw EDatabaseError(prefixedMessage(*dataSet_, "Type mismatch for field '" + displayName() +
                                                      "', expecting: " + fieldTypeName(dataType()) +
                                                      " actual: " + fieldTypeName(columnType)));
}

// --- integer --------------------------------------------------------------------------------

FieldValue TIntegerField::fromStored(std::optional<std::string_view> stored) const {
  if (!stored) return std::nullopt;
  // The stored text is taken as it is, with no range check; only parse() enforces the 32-bit
  // range.
  return Text(stored->data(), static_cast<qsizetype>(stored->size()));
}

std::optional<std::string> TIntegerField::toStored(const FieldValue& value) const {
  if (!value) return std::nullopt;
  return value->toStdString();
}

FieldValue TIntegerField::parse(const Text& text) const {
  // Clearing the text of an integer field makes it null, whereas a string field keeps an empty
  // string.
  if (text.isEmpty()) return std::nullopt;
  // Blanks before the number, an optional sign, digits, nothing after.
  qsizetype i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // The sign is consumed here because std::from_chars accepts no leading plus.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const char* begin = text.constData() + i;
  const char* end = text.constData() + text.size();
  std::int64_t magnitude = 0;
  const auto [stop, error] = std::from_chars(begin, end, magnitude);
  // The 64-bit magnitude lets "-2147483648" through: 2147483648 alone would overflow 32 bits
  // before it is negated.
  const std::int64_t value = negative ? -magnitude : magnitude;
  // std::from_chars would itself accept a minus, so a second sign, as in "+-5", is refused
  // explicitly. The test for an empty rest must come before *begin is read. A number too large for
  // 64 bits is caught by error, and trailing characters, as in "12a", by stop.
  if (begin == end || *begin == '+' || *begin == '-' || error != std::errc() || stop != end ||
      value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    throw EDatabaseError("'" + text + "' is not a valid integer value for field '" + displayName() +
                         "'");
  // Writing the number anew normalises the text: " +007" is kept as "7".
  return Text::number(static_cast<qlonglong>(value));
}

void TIntegerField::checkColumn(FieldType columnType, std::uint64_t) const {
  switch (columnType) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
      return;
    default:
      typeMismatch(columnType);
  }
}

// --- string ---------------------------------------------------------------------------------

FieldValue TStringField::fromStored(std::optional<std::string_view> stored) const {
  if (!stored) return std::nullopt;
  return utf8ToText(*stored);  // never cut: the column may hold more than Size
}

std::optional<std::string> TStringField::toStored(const FieldValue& value) const {
  if (!value) return std::nullopt;
  return textToUtf8(*value);
}

FieldValue TStringField::parse(const Text& text) const {
  return leftCharacters(text, size());  // an empty text stays an empty string, not null
}

void TStringField::checkColumn(FieldType columnType, std::uint64_t columnSize) const {
  // String and WideString columns are accepted whatever their length, while the fixed-size types
  // must be at least as long as Size: a FixedChar column of 10 is refused for a Size of 20, and
  // one of 30 is accepted.
  switch (columnType) {
    case FieldType::String:
    case FieldType::WideString:
      return;
    case FieldType::FixedChar:
    case FieldType::Guid: {
      // A Guid column counts as 38 whatever size it reports, so a Size of 38 passes and 39 throws.
      const std::uint64_t actual = columnType == FieldType::Guid ? 38 : columnSize;
      if (actual < static_cast<std::uint64_t>(size()))
        throw EDatabaseError(prefixedMessage(
            *dataSet(), "Size mismatch for field '" + displayName() +
                            "', expecting: " + Text::number(size()) +
                            " actual: " + Text::number(static_cast<qulonglong>(actual))));
      return;
    }
    default:
      typeMismatch(columnType);
  }
}

}  // namespace userdesk::data
