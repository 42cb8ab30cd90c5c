// SPDX-License-Identifier: MIT
#pragma once

class QPainter;
class QPalette;
class QRect;

namespace userdesk::ui {

// The width of the sunken 3-D border of edits and grids.
inline constexpr int kSunkenBorderWidth = 2;

// Draws that border along the inside of rect.
void drawSunkenBorder(QPainter& painter, const QRect& rect, const QPalette& palette);

}  // namespace userdesk::ui
