// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "data/text_codec.h"

namespace userdesk::mysql {
struct Column;
}  // namespace userdesk::mysql

namespace userdesk::data {

// The kinds of value a field or a column can hold, in the order of their names.
enum class FieldType {
  Unknown,
  String,
  SmallInt,
  Integer,
  Word,
  Boolean,
  Float,
  Currency,
  BCD,
  Date,
  Time,
  DateTime,
  Bytes,
  VarBytes,
  AutoInc,
  Blob,
  Memo,
  Graphic,
  FmtMemo,
  ParadoxOle,
  DBaseOle,
  TypedBinary,
  Cursor,
  FixedChar,
  WideString,
  LargeInt,
  ADT,
  Array,
  Reference,
  DataSet,
  HugeBlob,
  HugeClob,
  Variant,
  Interface,
  Dispatch,
  Guid,
  SQLTimeStamp,
  FMTBcdField,
};

// "Integer", "String", ... as messages name them.
Text fieldTypeName(FieldType type);

// The field type of a column as the data-access layer describes it; nullopt for a column of a
// type no field can hold, which is left out.
std::optional<FieldType> classifyColumn(const mysql::Column& column);

}  // namespace userdesk::data
