// SPDX-License-Identifier: MIT
#include "ui/window/form.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include "data/component.h"
#include "data/exceptions.h"
#include "ui/accessibility/accessibility.h"
#include "ui/drawing/system_colors.h"
#include "ui/window/focus_navigation.h"
#include "ui/window/form_loader.h"
#include "ui/window/window_frame.h"

namespace userdesk::ui {

using namespace data;

TForm::TForm(QWidget* parent) : QScrollArea(parent) {
  installAccessibleInterfaces();
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(true);
  // The client area fills the window when the window is larger than the controls need, and
  // keeps the size they need when it is smaller, which brings up the scroll bars.
  auto* client = new QWidget;
  client->setObjectName(QStringLiteral("ClientArea"));
  client->installEventFilter(this);
  setWidget(client);
  setAutoFillBackground(true);
  viewport()->setAutoFillBackground(false);
  client->setAutoFillBackground(false);
}

// The controls go first, then the other components, last created first.
TForm::~TForm() {
  delete takeWidget();
  const QObjectList owned = children();
  for (auto component = owned.crbegin(); component != owned.crend(); ++component) {
    if (qobject_cast<TComponent*>(*component)) delete *component;
  }
}

void TForm::missingComponent(const char* name) {
  throw Exception(QByteArray("The window has no component ") + name);
}

void TForm::loadDefinition(const QString& className) {
  loadWindowDefinition(*this, className);
}

void TForm::setCaption(const Text& caption) {
  caption_ = caption;
  setWindowTitle(toQString(caption));
}

void TForm::setOuterGeometry(const QRect& outer) {
  const QRect client = outer.marginsRemoved(frame_);
  setGeometry(QRect(client.topLeft(), client.size().expandedTo(QSize(0, 0))));
}

void TForm::changeOuterGeometry(void (QRect::*change)(int), int value) {
  QRect outer = outerGeometry();
  (outer.*change)(value);
  setOuterGeometry(outer);
}

void TForm::setLeft(int left) {
  changeOuterGeometry(&QRect::moveLeft, left);
}

void TForm::setTop(int top) {
  changeOuterGeometry(&QRect::moveTop, top);
}

void TForm::setOuterWidth(int width) {
  changeOuterGeometry(&QRect::setWidth, width);
}

void TForm::setOuterHeight(int height) {
  changeOuterGeometry(&QRect::setHeight, height);
}

// The manager frames the window a moment after it is shown and may change the frame later;
// the outer rectangle is kept, so the client area shrinks or grows by the difference. While the
// manager holds the window maximised or minimised, the frame it draws is its own business: the
// window takes the frame of its normal state again when it is restored.
void TForm::updateFrame() {
  if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen) ||
      isStateHeldByManager(this))
    return;
  const QMargins frame = windowFrame(this);
  if (frame == frame_) return;
  const QRect outer = outerGeometry();
  frame_ = frame;
  setOuterGeometry(outer);
}

void TForm::setColor(const QString& name) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, systemColor(name));
  setPalette(palette);
  color_ = name;
}

void TForm::loaded() {
  // Qt's own focus chain follows the declared tab order too, for anything that walks it.
  QWidget* previous = nullptr;
  for (QWidget* control : ui::tabSequence(clientArea())) {
    if (control->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
  updateScrollRange();
}

bool TForm::focusNextPrevChild(bool next) {
  if (!clientArea()) return false;  // the window is being destroyed
  QWidget* from = focusWidget();
  QWidget* to = nextTabStop(clientArea(), from, next);
  if (!to) return false;
  if (to != from) to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  ensureWidgetVisible(to, 0, 0);
  return true;
}

bool TForm::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      // The first activation focuses the first tab stop; later ones give the focus back to the
      // control that had it, which Qt does by itself.
      if (!activatedBefore_ && clientArea()) {
        activatedBefore_ = true;
        if (!focusWidget()) {
          if (QWidget* first = nextTabStop(clientArea(), nullptr, true))
            first->setFocus(Qt::ActiveWindowFocusReason);
        }
      }
      break;
    case QEvent::Show:
      // Shown but not yet mapped: the frame the manager will draw is known from now on.
      watchWindowFrame(this);
      updateFrame();
      break;
    default:
      if (event->type() == windowFrameChangeEvent()) updateFrame();
      break;
  }
  return QScrollArea::event(event);
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == clientArea()) {
    if (event->type() == QEvent::ChildAdded) {
      watchControl(static_cast<QChildEvent*>(event)->child());
      updateScrollRange();
    } else if (event->type() == QEvent::ChildRemoved) {
      updateScrollRange();
    }
  } else {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        updateScrollRange();
        break;
      default:
        break;
    }
  }
  return QScrollArea::eventFilter(watched, event);
}

void TForm::watchControl(QObject* control) {
  if (control->isWidgetType()) control->installEventFilter(this);
}

void TForm::updateScrollRange() {
  if (!clientArea()) return;  // the window is being destroyed
  QSize range(0, 0);
  for (const QWidget* control : clientArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control->isHidden() && control->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
    range =
        range.expandedTo(QSize(control->x() + control->width(), control->y() + control->height()));
  }
  if (range == scrollRange_) return;
  scrollRange_ = range;
  clientArea()->setMinimumSize(range);
}

void TForm::keyPressEvent(QKeyEvent* event) {
  // Keys no control took go nowhere: the window does not scroll by keyboard.
  event->ignore();
}

}  // namespace userdesk::ui
