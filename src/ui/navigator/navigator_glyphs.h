// SPDX-License-Identifier: MIT
#pragma once

#include <QPixmap>

namespace userdesk::ui {

// The buttons of a record navigator, left to right.
enum class NavigateButton {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel,
  nbRefresh
};
inline constexpr int kNavigateButtonCount = 10;

// The picture of a navigator button: its normal form, or the greyed form of a disabled button.
enum class GlyphForm { Normal, Greyed };
QPixmap navigatorGlyph(NavigateButton button, GlyphForm form);

}  // namespace userdesk::ui
