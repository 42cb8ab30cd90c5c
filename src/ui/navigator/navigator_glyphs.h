// SPDX-License-Identifier: MIT
#pragma once

#include <QPixmap>

#include "ui/navigator/db_navigator.h"

namespace userdesk::ui {

// The picture of a navigator button: its normal form, or the greyed form of a disabled button.
enum class GlyphForm { Normal, Greyed };
QPixmap navigatorGlyph(NavigateButton button, GlyphForm form);

}  // namespace userdesk::ui
