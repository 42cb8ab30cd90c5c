// SPDX-License-Identifier: MIT
#pragma once

namespace userdesk::ui {

// The grid's fixed measures in pixels.
constexpr int kIndicatorWidth = 11;
constexpr int kLineWidth = 1;
// Text inside a cell starts this far from its left edge and top.
constexpr int kCellMargin = 2;
// A press this close to a title's right edge resizes the column.
constexpr int kResizeMargin = 2;
// A column is never made this narrow or narrower.
constexpr int kMinimumColumnWidth = 1;
// Rows the wheel moves for each notch.
constexpr int kRowsPerWheelNotch = 3;

}  // namespace userdesk::ui
