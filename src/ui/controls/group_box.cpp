// SPDX-License-Identifier: MIT
#include "ui/controls/group_box.h"

#include <qdrawutil.h>
#include <QFontMetrics>
#include <QPainter>

namespace userdesk::ui {

using namespace data;

TGroupBox::TGroupBox(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // Qt fills the background before paintEvent, which therefore draws only the frame and the
  // caption.
  setAutoFillBackground(true);
}

TGroupBox::~TGroupBox() = default;

void TGroupBox::setCaption(const Text& caption) {
  caption_ = caption;
  update();
}

void TGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  // With a line height of 16 the frame starts at y 7 and is height() - 7 tall, so it still ends at
  // the widget's bottom edge.
  const int lineHeight = metrics.height();
  // An etched line: the frame runs through the middle of the caption's line.
  const QRect frame(0, lineHeight / 2 - 1, width(), height() - lineHeight / 2 + 1);
  qDrawShadeRect(&painter, frame, palette(), /*sunken=*/true, /*lineWidth=*/1);
  const QString text = toQString(caption_);
  if (text.isEmpty()) return;
  // Measuring and drawing share these flags, so the hidden "&" does not widen the gap.
  constexpr int kFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;
  const QRect textRect(8, 0, metrics.size(kFlags, text).width(), lineHeight);
  // Blanks the frame's line behind the caption, so it must come after the frame and before the
  // text.
  painter.fillRect(textRect, palette().color(QPalette::Window));
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(textRect, kFlags, text);
}

}  // namespace userdesk::ui
