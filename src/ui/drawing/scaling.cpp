// SPDX-License-Identifier: MIT
#include "ui/drawing/scaling.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstdlib>

namespace userdesk::ui {

namespace {

// Converts layout measures between resolutions in whole pixels. A single static value holds the
// override that screenPixelsPerInch() prefers while it is above zero, and scaledBounds() rounds
// each edge through mulDiv().
int& overriddenPixelsPerInch() {
  static int value = 0;
  return value;
}

}  // namespace

int screenPixelsPerInch() {
  if (overriddenPixelsPerInch() > 0) return overriddenPixelsPerInch();
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

void overrideScreenPixelsPerInch(int pixelsPerInch) {
  overriddenPixelsPerInch() = pixelsPerInch;
}

// Adds half the divisor to the product's magnitude before dividing: 5 * 3 / 2 gives (15 + 1) / 2 =
// 8, and -5 gives -8. The divisor must not be 0.
int mulDiv(int value, int multiplier, int divisor) {
  const long long product = static_cast<long long>(value) * multiplier;
  const long long half = std::llabs(divisor) / 2;
  const long long rounded =
      (product >= 0) == (divisor > 0) ? std::llabs(product) + half : -(std::llabs(product) + half);
  return static_cast<int>(rounded / std::llabs(divisor));
}

// At 5/4, x = 2 with width 2 gets edges 3 and 5, so width 2; the width scaled alone would give 3.
QRect scaledBounds(const QRect& bounds, int multiplier, int divisor) {
  const int left = mulDiv(bounds.x(), multiplier, divisor);
  const int top = mulDiv(bounds.y(), multiplier, divisor);
  const int right = mulDiv(bounds.x() + bounds.width(), multiplier, divisor);
  const int bottom = mulDiv(bounds.y() + bounds.height(), multiplier, divisor);
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace userdesk::ui
