// SPDX-License-Identifier: MIT
#pragma once

namespace userdesk::ui {

// The steps a control of a window definition takes part in after the definition is read.
class Loadable {
 public:
  virtual ~Loadable() = default;

  // The layout is scaled by multiplier / divisor (the new and the stored text height); the
  // control's own bounds are scaled by the loader, this scales what lies inside it.
  virtual void scaleContents(int multiplier, int divisor) {
    (void)multiplier;
    (void)divisor;
  }
  // Every setting and reference is in place and the layout is scaled.
  virtual void loaded() {}
};

}  // namespace userdesk::ui
