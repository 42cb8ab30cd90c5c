// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace userdesk::mysql {

// The column types MySQL and MariaDB have, as the server reports them for a result column.
enum class ColumnType {
  TinyInt,
  SmallInt,
  MediumInt,
  Int,
  BigInt,
  Decimal,
  Float,
  Double,
  Bit,
  Date,
  Time,
  DateTime,
  Timestamp,
  Year,
  Char,
  VarChar,
  TinyText,
  Text,
  MediumText,
  LongText,
  Binary,
  VarBinary,
  TinyBlob,
  Blob,
  MediumBlob,
  LongBlob,
  Enum,
  Set,
  Geometry,
  Null,
  Unknown,
};

struct Column {
  std::string name;
  // Lower-case SQL name of the type, with " unsigned" where it applies: "int", "varchar".
  std::string typeName;
  ColumnType type = ColumnType::Unknown;
  bool isUnsigned = false;
  // Defined size: characters for character types, bytes for binary types and bits for BIT;
  // for numbers and temporal types the longest text the server sends for them.
  std::uint64_t size = 0;
  // Decimal digits a number can hold (0 where that means nothing); scale: digits after the point.
  unsigned precision = 0;
  unsigned scale = 0;
  bool nullable = true;
  bool updatable = false;  // a column of the base table, not an expression
  bool autoIncrement = false;
  bool primaryKey = false;
};

// The type name as SQL writes it, for messages and tests.
const char* columnTypeName(ColumnType type);

// Types whose values are text in a character set (the server converts them to and from the
// session's); every other type travels as bytes or as the text form of a number or date.
bool isCharacterType(ColumnType type);

}  // namespace userdesk::mysql
