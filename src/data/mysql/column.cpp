// SPDX-License-Identifier: MIT
#include "data/mysql/column.h"

namespace userdesk::mysql {

// Answers two questions about a column type from the enumerator alone: whether its values are
// text, and what SQL calls it. Enum and Set count as text because their values arrive as labels,
// while the binary and blob types fall to the default with numbers and dates. A new text type must
// be added to this list, or it is treated as not being text.
bool isCharacterType(ColumnType type) {
  switch (type) {
    case ColumnType::Char:
    case ColumnType::VarChar:
    case ColumnType::TinyText:
    case ColumnType::Text:
    case ColumnType::MediumText:
    case ColumnType::LongText:
    case ColumnType::Enum:
    case ColumnType::Set:
      return true;
    default:
      return false;
  }
}

// Returns string literals, which live as long as the program and must not be freed. It sees only
// the type, so an unsigned int gives "int" without the suffix that Column::typeName carries.
const char* columnTypeName(ColumnType type) {
  switch (type) {
    case ColumnType::TinyInt:
      return "tinyint";
    case ColumnType::SmallInt:
      return "smallint";
    case ColumnType::MediumInt:
      return "mediumint";
    case ColumnType::Int:
      return "int";
    case ColumnType::BigInt:
      return "bigint";
    case ColumnType::Decimal:
      return "decimal";
    case ColumnType::Float:
      return "float";
    case ColumnType::Double:
      return "double";
    case ColumnType::Bit:
      return "bit";
    case ColumnType::Date:
      return "date";
    case ColumnType::Time:
      return "time";
    case ColumnType::DateTime:
      return "datetime";
    case ColumnType::Timestamp:
      return "timestamp";
    case ColumnType::Year:
      return "year";
    case ColumnType::Char:
      return "char";
    case ColumnType::VarChar:
      return "varchar";
    case ColumnType::TinyText:
      return "tinytext";
    case ColumnType::Text:
      return "text";
    case ColumnType::MediumText:
      return "mediumtext";
    case ColumnType::LongText:
      return "longtext";
    case ColumnType::Binary:
      return "binary";
    case ColumnType::VarBinary:
      return "varbinary";
    case ColumnType::TinyBlob:
      return "tinyblob";
    case ColumnType::Blob:
      return "blob";
    case ColumnType::MediumBlob:
      return "mediumblob";
    case ColumnType::LongBlob:
      return "longblob";
    case ColumnType::Enum:
      return "enum";
    case ColumnType::Set:
      return "set";
    case ColumnType::Geometry:
      return "geometry";
    case ColumnType::Null:
      return "null";
    case ColumnType::Unknown:
      // With no default label, compilers can warn about an enumerator that lacks a case; at run
      // time it would end as "unknown".
      break;
  }
  return "unknown";
}

}  // namespace userdesk::mysql
