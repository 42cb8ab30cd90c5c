// SPDX-License-Identifier: MIT
#include "ui/controls/bevel_panel.h"

#include <qdrawutil.h>
#include <QPainter>

namespace userdesk::ui {

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent) {
  // Qt fills the background before paintEvent(), which draws nothing but the bevel edges.
  setAutoFillBackground(true);
}

void BevelPanel::setBevelOuter(Bevel bevel) {
  outer_ = bevel;
  update();
}

void BevelPanel::setBevelInner(Bevel bevel) {
  inner_ = bevel;
  update();
}

void BevelPanel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QRect frame = rect();
  for (Bevel bevel : {outer_, inner_}) {
    // An absent bevel takes no room: with outer None, the inner one is drawn at the widget's edge.
    if (bevel == Bevel::None) continue;
    qDrawShadePanel(&painter, frame, palette(), bevel == Bevel::Lowered, 1);
    // With both bevels on a 100 by 50 panel, the inner one gets 98 by 48.
    frame.adjust(1, 1, -1, -1);
  }
}

}  // namespace userdesk::ui
