// SPDX-License-Identifier: MIT
#include "ui/drawing/sunken_border.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QPalette>

namespace userdesk::ui {

// Draws the frame with Qt's Windows-style panel, two pixels wide, leaving the inside unfilled.
void drawSunkenBorder(QPainter& painter, const QRect& rect, const QPalette& palette) {
  qDrawWinPanel(&painter, rect, palette, /*sunken=*/true);
}

}  // namespace userdesk::ui
