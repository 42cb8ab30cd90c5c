// SPDX-License-Identifier: MIT
#include "data/field_type.h"

#include <array>

#include "data/mysql/column.h"

namespace userdesk::data {

// Maps server columns to field types and field types to the names shown in messages. The two
// functions share no state; a column's classification can be passed on to get its name. The name
// is found by using the enum value as an index, so the table must keep the enum's order: Integer
// is 3 and gives "Integer". A value beyond the table makes at() throw std::out_of_range.
Text fieldTypeName(FieldType type) {
  static constexpr std::array kNames = {
      "Unknown",      "String",      "SmallInt", "Integer",     "Word",      "Boolean",
      "Float",        "Currency",    "BCD",      "Date",        "Time",      "DateTime",
      "Bytes",        "VarBytes",    "AutoInc",  "Blob",        "Memo",      "Graphic",
      "FmtMemo",      "ParadoxOle",  "dBaseOle", "TypedBinary", "Cursor",    "FixedChar",
      "WideString",   "LargeInt",    "ADT",      "Array",       "Reference", "DataSet",
      "HugeBlob",     "HugeClob",    "Variant",  "Interface",   "Dispatch",  "Guid",
      "SQLTimeStamp", "FMTBcdField",
  };
  return Text(kNames.at(static_cast<std::size_t>(type)));
}

std::optional<FieldType> classifyColumn(const mysql::Column& column) {
  using mysql::ColumnType;
  switch (column.type) {
    case ColumnType::TinyInt:
    case ColumnType::SmallInt:
      // Only the unsigned flag matters here, so an auto-increment smallint is still SmallInt or
      // Word, not AutoInc.
      return column.isUnsigned ? FieldType::Word : FieldType::SmallInt;
    case ColumnType::Year:
      return FieldType::SmallInt;
    case ColumnType::MediumInt:
    case ColumnType::Int:
      return column.autoIncrement ? FieldType::AutoInc : FieldType::Integer;
    case ColumnType::BigInt:
      return FieldType::LargeInt;
    case ColumnType::Decimal:
      // Nine digits reach 999,999,999, which fits a 32-bit integer; ten may not. So decimal(9,0)
      // becomes Integer, while decimal(10,0) and decimal(9,2) become BCD.
      return column.scale == 0 && column.precision < 10 ? FieldType::Integer : FieldType::BCD;
    case ColumnType::Float:
    case ColumnType::Double:
      return FieldType::Float;
    case ColumnType::Bit:
      // bit(1) holds one yes or no value; bit(8) is passed on as bytes.
      return column.size == 1 ? FieldType::Boolean : FieldType::Bytes;
    case ColumnType::Date:
      return FieldType::Date;
    case ColumnType::Time:
      return FieldType::Time;
    case ColumnType::DateTime:
    case ColumnType::Timestamp:
      return FieldType::DateTime;
    case ColumnType::Char:
      return FieldType::FixedChar;
    case ColumnType::VarChar:
    case ColumnType::Enum:
    case ColumnType::Set:
      return FieldType::String;
    case ColumnType::TinyText:
    case ColumnType::Text:
    case ColumnType::MediumText:
    case ColumnType::LongText:
      return FieldType::Memo;
    case ColumnType::Binary:
      return FieldType::Bytes;
    case ColumnType::VarBinary:
      return FieldType::VarBytes;
    case ColumnType::TinyBlob:
    case ColumnType::Blob:
    case ColumnType::MediumBlob:
    case ColumnType::LongBlob:
    case ColumnType::Geometry:
      return FieldType::Blob;
    case ColumnType::Null:
    case ColumnType::Unknown:
      // Leaves the switch for the nullopt below, which an enumerator without a case would reach
      // too.
      break;
  }
  return std::nullopt;
}

}  // namespace userdesk::data
