// SPDX-License-Identifier: MIT
#include "ui/navigator/nav_button.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "ui/navigator/navigator_glyphs.h"

namespace userdesk::ui {

namespace {

QString hintOf(NavigateButton kind) {
  switch (kind) {
    case NavigateButton::nbFirst:
      return QStringLiteral("First record");
    case NavigateButton::nbPrior:
      return QStringLiteral("Prior record");
    case NavigateButton::nbNext:
      return QStringLiteral("Next record");
    case NavigateButton::nbLast:
      return QStringLiteral("Last record");
    case NavigateButton::nbInsert:
      return QStringLiteral("Insert record");
    case NavigateButton::nbDelete:
      return QStringLiteral("Delete record");
    case NavigateButton::nbEdit:
      return QStringLiteral("Edit record");
    case NavigateButton::nbPost:
      return QStringLiteral("Post edit");
    case NavigateButton::nbCancel:
      return QStringLiteral("Cancel edit");
    case NavigateButton::nbRefresh:
      return QStringLiteral("Refresh data");
  }
  return QString();
}

// Keys no control of the window uses: Alt with the first letter of the action (S for post, as
// in save), Alt+Minus for delete, after its picture, so that no Alt with a letter asks a
// question, and F5 for refresh, as elsewhere on the desktop.
QKeySequence keyOf(NavigateButton kind) {
  switch (kind) {
    case NavigateButton::nbFirst:
      return QKeySequence(Qt::ALT | Qt::Key_F);
    case NavigateButton::nbPrior:
      return QKeySequence(Qt::ALT | Qt::Key_P);
    case NavigateButton::nbNext:
      return QKeySequence(Qt::ALT | Qt::Key_N);
    case NavigateButton::nbLast:
      return QKeySequence(Qt::ALT | Qt::Key_L);
    case NavigateButton::nbInsert:
      return QKeySequence(Qt::ALT | Qt::Key_I);
    case NavigateButton::nbDelete:
      return QKeySequence(Qt::ALT | Qt::Key_Minus);
    case NavigateButton::nbEdit:
      return QKeySequence(Qt::ALT | Qt::Key_E);
    case NavigateButton::nbPost:
      return QKeySequence(Qt::ALT | Qt::Key_S);
    case NavigateButton::nbCancel:
      return QKeySequence(Qt::ALT | Qt::Key_C);
    case NavigateButton::nbRefresh:
      return QKeySequence(Qt::Key_F5);
  }
  return QKeySequence();
}

QString nameOf(NavigateButton kind) {
  static const char* const kNames[] = {"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                                       "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};
  return QString::fromLatin1(kNames[static_cast<int>(kind)]);
}

}  // namespace

NavButton::NavButton(NavigateButton kind, QWidget* parent)
    : QAbstractButton(parent),
      kind_(kind),
      hint_(hintOf(kind)),
      normal_(navigatorGlyph(kind, GlyphForm::Normal)),
      greyed_(navigatorGlyph(kind, GlyphForm::Greyed)) {
  setObjectName(nameOf(kind));
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(hint_);
  setAccessibleDescription(key().toString(QKeySequence::NativeText));
  connect(&repeatTimer_, &QTimer::timeout, this, &NavButton::repeatTimerExpired);
}

NavButton::~NavButton() = default;

QKeySequence NavButton::key() const {
  return keyOf(kind_);
}

void NavButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool sunken = isDown();
  qDrawWinButton(&painter, rect(), palette(), sunken, &palette().brush(QPalette::Button));
  const QPixmap& glyph = isEnabled() ? normal_ : greyed_;
  QPoint origin((width() - glyph.width()) / 2, (height() - glyph.height()) / 2);
  if (sunken) origin += QPoint(1, 1);
  painter.drawPixmap(origin, glyph);
}

void NavButton::setRepeating(bool on) {
  repeating_ = on;
  if (!on) repeatTimer_.stop();
}

void NavButton::setRepeatTimes(int delay, int interval) {
  repeatDelay_ = delay;
  repeatInterval_ = interval;
}

void NavButton::letGo() {
  held_ = false;
  repeatTimer_.stop();
  setDown(false);
}

void NavButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !hitButton(event->position().toPoint())) {
    event->ignore();
    return;
  }
  held_ = true;
  setDown(true);
  if (repeating_) repeatTimer_.start(repeatDelay_);
  event->accept();
}

// While held, the button is down exactly when the pointer is over it. The moves and the release
// of a press that was let go of still belong to this button, and do nothing.
void NavButton::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!held_) return;
  const bool over = hitButton(event->position().toPoint());
  if (over != isDown()) setDown(over);
}

void NavButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  if (!held_) return;
  const bool over = hitButton(event->position().toPoint());
  letGo();
  if (over) Q_EMIT clicked();
}

// The delay is over: from now on the timer runs at the interval. It acts only while the button
// is held with the pointer over it, but keeps running while the pointer is elsewhere.
void NavButton::repeatTimerExpired() {
  // A modal window opened meanwhile takes the mouse: the press is over.
  const QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != window()) {
    letGo();
    return;
  }
  repeatTimer_.setInterval(repeatInterval_);
  if (held_ && isDown()) Q_EMIT clicked();
}

// A button disabled or hidden while held (the end of the table reached) stops at once.
void NavButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && !isEnabled()) letGo();
}

void NavButton::hideEvent(QHideEvent* event) {
  letGo();
  QAbstractButton::hideEvent(event);
}

}  // namespace userdesk::ui
