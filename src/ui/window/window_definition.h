// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace userdesk::ui {

// One value of a setting as the definition spells it. Texts are Unicode here; they are
// converted to the code page only when a setting is applied.
struct DefinitionValue {
  enum class Kind { Number, String, Identifier, List, Record };
  struct Field;

  Kind kind = Kind::Number;
  int number = 0;
  QString text;                        // String and Identifier
  std::vector<DefinitionValue> items;  // List
  std::vector<Field> fields;           // Record, in the order written
};

struct DefinitionValue::Field {
  QString name;
  DefinitionValue value;
};

struct DefinitionSetting {
  QString name;
  DefinitionValue value;
  int line = 0;
};

// One component entry: `Name: Class { settings, nested entries }`.
struct ComponentDefinition {
  QString name;
  QString className;
  int line = 0;
  std::vector<DefinitionSetting> settings;
  // Nested entries in declaration order: controls placed on this one, fields of this table.
  std::vector<ComponentDefinition> children;
};

// Reads the text of a window definition; its one top-level entry is the window. Throws
// data::Exception naming the line of the first syntax error.
ComponentDefinition parseWindowDefinition(QStringView text);

// Raises the data::Exception of an error in a window definition:
// "Window definition, line <line>: <what>", what in UTF-8.
[[noreturn]] void raiseDefinitionError(int line, const QByteArray& what);

}  // namespace userdesk::ui
