// SPDX-License-Identifier: MIT
#include "ui/wait/server_wait_line.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "ui/wait/server_wait.h"

namespace userdesk::ui {

namespace {

// Shows a wait on the server as a strip along the bottom edge of its parent widget. The
// constructor records the line in one shared pointer, and ofShownWindow hands it out while its
// window is visible. A cancel only sets a flag: the waiting code has to read it, and end clears it
// so that the next wait starts uncancelled.
QPointer<ServerWaitLine>& currentLine() {
  static QPointer<ServerWaitLine> line;
  return line;
}

}  // namespace

ServerWaitLine::ServerWaitLine(QWidget* over)
    : QGroupBox(over),
      what_(new QLabel(this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setObjectName(QStringLiteral("ServerWait"));
  setAccessibleName(kServerWaitTitle);
  setAutoFillBackground(true);
  what_->setObjectName(QStringLiteral("ServerWaitText"));
  cancel_->setObjectName(QStringLiteral("ServerWaitCancel"));
  cancel_->setAccessibleName(QStringLiteral("Cancel"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 1, 2, 1);
  layout->addWidget(what_, 1);
  layout->addWidget(cancel_);
  connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
  hide();
  // The line sits in no layout of its parent, so it learns of the parent's new size through this
  // filter.
  over->installEventFilter(this);
  // The latest line made replaces an earlier one. The QPointer turns null when the line is
  // destroyed, so the destructor has nothing to reset.
  currentLine() = this;
}

ServerWaitLine::~ServerWaitLine() = default;

ServerWaitLine* ServerWaitLine::ofShownWindow() {
  ServerWaitLine* line = currentLine();
  return line && line->window()->isVisible() ? line : nullptr;
}

void ServerWaitLine::showWhat(const QString& what) {
  what_->setText(what);
  what_->setAccessibleName(what);
  if (!isVisible()) {
    show();
    raise();
  }
  // New text can change the size hint, so the line is placed again even when it already shows.
  place();
}

void ServerWaitLine::end() {
  hide();
  cancelled_ = false;
}

void ServerWaitLine::place() {
  const QWidget* over = parentWidget();
  const int height = sizeHint().height();
  setGeometry(0, over->height() - height, over->width(), height);
}

bool ServerWaitLine::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QGroupBox::eventFilter(watched, event);
}

}  // namespace userdesk::ui
