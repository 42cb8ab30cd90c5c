// SPDX-License-Identifier: MIT
#include "data/mysql/result_columns.h"

namespace userdesk::mysql {

namespace {

// Turns the client library's field metadata into a Column. describeColumn() settles the type
// first, because the sign, the size, the precision and the scale are all read differently for each
// type. The character set number decides between the text and the binary variant of string and
// blob types, and later how many bytes make a character.
constexpr unsigned kBinaryCharset = 63;
// From this value of decimals up, a field has no fixed number of decimals and its scale is given
// as 0.
constexpr unsigned kNotFixedDecimals = 31;

// Falls back to 1 for an unknown character set or one without a maximum, so the result can be
// divided by.
unsigned bytesPerCharacter(unsigned charset) {
  const MARIADB_CHARSET_INFO* info = clientApi().charsetByNumber(charset);
  return info && info->char_maxlen ? info->char_maxlen : 1;
}

// The tests run from the smallest type up and the first that fits wins. Text bounds allow four
// bytes a character: 1020 bytes (255 * 4) is still TinyText, 1021 is Text. Binary data has one
// byte each, so 255 is TinyBlob and 256 is Blob.
ColumnType blobType(unsigned long bytes, bool binary) {
  // The server reports the longest value in bytes of the column's character set.
  if (bytes <= 255 * 4 && (binary ? bytes <= 255 : true) && bytes < 65535)
    return binary ? ColumnType::TinyBlob : ColumnType::TinyText;
  if (bytes <= 65535 * 4 && bytes < 16777215) return binary ? ColumnType::Blob : ColumnType::Text;
  if (bytes < 4294967295UL) return binary ? ColumnType::MediumBlob : ColumnType::MediumText;
  return binary ? ColumnType::LongBlob : ColumnType::LongText;
}

ColumnType typeOf(const MYSQL_FIELD& field) {
  const bool binary = field.charsetnr == kBinaryCharset;
  switch (field.type) {
    case MYSQL_TYPE_TINY:
      return ColumnType::TinyInt;
    case MYSQL_TYPE_SHORT:
      return ColumnType::SmallInt;
    case MYSQL_TYPE_INT24:
      return ColumnType::MediumInt;
    case MYSQL_TYPE_LONG:
      return ColumnType::Int;
    case MYSQL_TYPE_LONGLONG:
      return ColumnType::BigInt;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      return ColumnType::Decimal;
    case MYSQL_TYPE_FLOAT:
      return ColumnType::Float;
    case MYSQL_TYPE_DOUBLE:
      return ColumnType::Double;
    case MYSQL_TYPE_BIT:
      return ColumnType::Bit;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
      return ColumnType::Date;
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
      return ColumnType::Time;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2:
      return ColumnType::DateTime;
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
      return ColumnType::Timestamp;
    case MYSQL_TYPE_YEAR:
      return ColumnType::Year;
    case MYSQL_TYPE_ENUM:
      return ColumnType::Enum;
    case MYSQL_TYPE_SET:
      return ColumnType::Set;
    case MYSQL_TYPE_STRING:
      // The server sends ENUM and SET columns as strings and tells them apart by flag only, so the
      // flags must be tested before Char or Binary is chosen.
      if (field.flags & ENUM_FLAG) return ColumnType::Enum;
      if (field.flags & SET_FLAG) return ColumnType::Set;
      return binary ? ColumnType::Binary : ColumnType::Char;
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
      return binary ? ColumnType::VarBinary : ColumnType::VarChar;
    case MYSQL_TYPE_TINY_BLOB:
      return binary ? ColumnType::TinyBlob : ColumnType::TinyText;
    case MYSQL_TYPE_MEDIUM_BLOB:
      return binary ? ColumnType::MediumBlob : ColumnType::MediumText;
    case MYSQL_TYPE_LONG_BLOB:
      return binary ? ColumnType::LongBlob : ColumnType::LongText;
    case MYSQL_TYPE_BLOB:
      return blobType(field.length, binary);
    case MYSQL_TYPE_GEOMETRY:
      return ColumnType::Geometry;
    case MYSQL_TYPE_NULL:
      return ColumnType::Null;
    default:
      return ColumnType::Unknown;
  }
}

bool isInteger(ColumnType type) {
  return type == ColumnType::TinyInt || type == ColumnType::SmallInt ||
         type == ColumnType::MediumInt || type == ColumnType::Int || type == ColumnType::BigInt;
}

// Decimal digits of the largest value: a signed MediumInt ends at 8388607 (7 digits), an unsigned
// one at 16777215 (8). Types that are not integers give 0.
unsigned integerDigits(ColumnType type, bool isUnsigned) {
  switch (type) {
    case ColumnType::TinyInt:
      return 3;
    case ColumnType::SmallInt:
      return 5;
    case ColumnType::MediumInt:
      return isUnsigned ? 8 : 7;
    case ColumnType::Int:
      return 10;
    case ColumnType::BigInt:
      return isUnsigned ? 20 : 19;
    default:
      return 0;
  }
}

}  // namespace

Column describeColumn(const MYSQL_FIELD& field) {
  Column column;
  column.name.assign(field.name, field.name_length);
  column.type = typeOf(field);
  const bool numeric = isInteger(column.type) || column.type == ColumnType::Decimal ||
                       column.type == ColumnType::Float || column.type == ColumnType::Double;
  // The flag counts for numeric types only; a Year or Bit column that carries it gets no
  // "unsigned" in its type name.
  column.isUnsigned = numeric && (field.flags & UNSIGNED_FLAG);
  column.typeName = columnTypeName(column.type);
  if (column.isUnsigned) column.typeName += " unsigned";

  column.size = field.length;
  // The length comes in bytes, the size of a character column is in characters: 200 bytes at four
  // a character give 50.
  if (isCharacterType(column.type)) column.size = field.length / bytesPerCharacter(field.charsetnr);

  if (isInteger(column.type)) {
    column.precision = integerDigits(column.type, column.isUnsigned);
  } else if (column.type == ColumnType::Decimal) {
    // The display length counts the sign (unless unsigned) and the point (when there is a scale).
    column.scale = field.decimals;
    // A signed DECIMAL(10,2) has length 12: less one for the point and one for the sign leaves
    // precision 10.
    column.precision = static_cast<unsigned>(field.length) - (field.decimals > 0 ? 1 : 0) -
                       (column.isUnsigned ? 0 : 1);
  } else if (column.type == ColumnType::Float || column.type == ColumnType::Double) {
    column.precision = column.type == ColumnType::Float ? 7 : 15;
    // A FLOAT or DOUBLE declared without decimals reports 31, which becomes scale 0; a declared 2
    // stays 2.
    column.scale = field.decimals < kNotFixedDecimals ? field.decimals : 0;
  } else if (column.type == ColumnType::Time || column.type == ColumnType::DateTime ||
             column.type == ColumnType::Timestamp) {
    // Here the scale is the number of fractional second digits, 3 for a DATETIME(3).
    column.scale = field.decimals < kNotFixedDecimals ? field.decimals : 0;
  }

  column.nullable = !(field.flags & NOT_NULL_FLAG);
  // A computed column such as COUNT(*) has no original table or column to write to.
  column.updatable = field.org_table_length > 0 && field.org_name_length > 0;
  column.autoIncrement = field.flags & AUTO_INCREMENT_FLAG;
  column.primaryKey = field.flags & PRI_KEY_FLAG;
  return column;
}

}  // namespace userdesk::mysql
