// SPDX-License-Identifier: MIT
#include "ui/controls/label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

namespace userdesk::ui {

using namespace data;

namespace {

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;

// The caption as drawn: "&&" shows as "&", a single "&" marks the next character and is not shown.
QString withoutMnemonics(const QString& caption) {
  QString shown;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

}  // namespace

TLabel::TLabel(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // Not transparent: the label's rectangle is filled with its parent's colour.
  setAutoFillBackground(true);
}

TLabel::~TLabel() = default;

void TLabel::setCaption(const Text& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  adjustBounds();
  updateAccelerator();
  update();
}

void TLabel::setFocusControl(QWidget* control) {
  focusControl_ = control;
  updateAccelerator();
}

void TLabel::setAutoSize(bool on) {
  autoSize_ = on;
  adjustBounds();
}

// As wide as the caption drawn on one line and one line high, keeping the left and top.
void TLabel::adjustBounds() {
  if (!autoSize_) return;
  const QFontMetrics metrics(font());
  const QSize size(metrics.horizontalAdvance(withoutMnemonics(shownText())), metrics.height());
  if (size != this->size()) resize(size);
}

// Only a caption with an accelerator character has a key that moves the focus.
void TLabel::updateAccelerator() {
  delete accelerator_;
  accelerator_ = nullptr;
  const QKeySequence key = QKeySequence::mnemonic(shownText());
  if (key.isEmpty() || !focusControl_) return;
  accelerator_ = new QShortcut(key, this);
  accelerator_->setContext(Qt::WindowShortcut);
  connect(accelerator_, &QShortcut::activated, this, [this] {
    if (focusControl_ && focusControl_->isEnabled())
      focusControl_->setFocus(Qt::ShortcutFocusReason);
  });
}

void TLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(rect(), kTextFlags, shownText());
}

void TLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) adjustBounds();
  QWidget::changeEvent(event);
}

void TLabel::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}

}  // namespace userdesk::ui
