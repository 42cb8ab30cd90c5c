// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace userdesk::ui {

class TForm;
struct ComponentDefinition;
class ComponentRegistry;

// Loads the window definition compiled in for the form class className (the resource
// ":/userdesk/windows/<className>.window") into form. Throws EResNotFound naming className when
// there is none; errors in the definition throw data::Exception.
void loadWindowDefinition(TForm& form, const QString& className);

// Loads an already parsed definition into form, in this order:
// 1. reading: every component is created in declaration order; a control gets its parent and a
//    field its table before its settings are applied; texts go into the code page in force;
// 2. the references between components are connected;
// 3. the layout is scaled to the screen resolution;
// 4. the loaded steps: the window first, then every component in declaration order, containers
//    after what they contain.
void loadWindowDefinition(TForm& form, const ComponentDefinition& definition,
                          const ComponentRegistry& registry);

}  // namespace userdesk::ui
