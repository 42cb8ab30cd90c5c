// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>

namespace userdesk::ui {

// The screen resolution the layout is scaled to, in pixels per logical inch: the primary
// screen's, unless a test has set one.
int screenPixelsPerInch();
// 0 goes back to the screen's own resolution.
void overrideScreenPixelsPerInch(int pixelsPerInch);

// value * multiplier / divisor, rounded to the nearest whole number, halves away from zero.
int mulDiv(int value, int multiplier, int divisor);

// Scales the edges of a rectangle rather than its size, so that rectangles sharing an edge
// still share it afterwards.
QRect scaledBounds(const QRect& bounds, int multiplier, int divisor);

}  // namespace userdesk::ui
