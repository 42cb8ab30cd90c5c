// SPDX-License-Identifier: MIT
#include "ui/window/component_registry.h"

#include "data/ado_connection.h"
#include "data/ado_table.h"
#include "data/data_source.h"
#include "data/exceptions.h"
#include "data/field.h"
#include "ui/controls/db_check_box.h"
#include "ui/controls/db_edit.h"
#include "ui/controls/db_radio_group.h"
#include "ui/controls/group_box.h"
#include "ui/controls/label.h"
#include "ui/grid/db_grid.h"
#include "ui/navigator/db_navigator.h"

namespace userdesk::ui {

using namespace data;

// Turns the class names in a window definition into new components. The shared registry is filled
// on the first call of standard and then kept for the rest of the program; create looks a name up
// in it and runs the function stored there.
ComponentRegistry& ComponentRegistry::standard() {
  static ComponentRegistry registry = [] {
    ComponentRegistry r;
    // The name must match the definition exactly, upper and lower case included. Registering a
    // name twice keeps the later class, because the insert replaces the entry.
    r.registerClass<TLabel>(QStringLiteral("TLabel"));
    r.registerClass<TDBGrid>(QStringLiteral("TDBGrid"));
    r.registerClass<TDBNavigator>(QStringLiteral("TDBNavigator"));
    r.registerClass<TDBEdit>(QStringLiteral("TDBEdit"));
    r.registerClass<TDBRadioGroup>(QStringLiteral("TDBRadioGroup"));
    r.registerClass<TGroupBox>(QStringLiteral("TGroupBox"));
    r.registerClass<TDBCheckBox>(QStringLiteral("TDBCheckBox"));
    r.registerClass<TADOConnection>(QStringLiteral("TADOConnection"));
    r.registerClass<TADOTable>(QStringLiteral("TADOTable"));
    r.registerClass<TIntegerField>(QStringLiteral("TIntegerField"));
    r.registerClass<TStringField>(QStringLiteral("TStringField"));
    r.registerClass<TDataSource>(QStringLiteral("TDataSource"));
    return r;
  }();
  return registry;
}

QObject* ComponentRegistry::create(const QString& className) const {
  const auto factory = factories_.constFind(className);
  // An unknown name throws here, before anything is created, so a caller gets no null from a
  // failed lookup.
  if (factory == factories_.constEnd())
    throw Exception("Class " + className.toUtf8() + " not found");
  return (*factory)();
}

}  // namespace userdesk::ui
