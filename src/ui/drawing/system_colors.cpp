// SPDX-License-Identifier: MIT
#include "ui/drawing/system_colors.h"

#include <QApplication>
#include <QPalette>

#include "data/exceptions.h"

namespace userdesk::ui {

using namespace data;

// Looks the name up in a fixed table of palette roles and reads the colour from the application's
// palette on each call, so a palette change shows at the next call. The comparison is
// case-sensitive, and a name outside the table throws.
QColor systemColor(const QString& name) {
  struct Entry {
    const char16_t* name;
    QPalette::ColorRole role;
  };
  static constexpr Entry kColors[] = {
      {u"clBtnFace", QPalette::Button},
      {u"clWindow", QPalette::Base},
      {u"clWindowText", QPalette::WindowText},
      {u"clHighlight", QPalette::Highlight},
      {u"clHighlightText", QPalette::HighlightedText},
      {u"clBtnText", QPalette::ButtonText},
  };
  for (const Entry& entry : kColors) {
    if (name == QStringView(entry.name)) return QApplication::palette().color(entry.role);
  }
  throw Exception("Unknown colour " + name.toUtf8());
}

}  // namespace userdesk::ui
