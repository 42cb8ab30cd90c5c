// SPDX-License-Identifier: MIT
#include "ui/wait/server_wait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <memory>

#include "ui/wait/input_gate.h"
#include "ui/window/window_frame.h"

namespace userdesk::ui {

const QString kServerWaitTitle = QStringLiteral("Waiting for the server");

namespace {

int serverWaitShowAfterMs = 500;

// The wait in progress: started by its first step, ended by the empty text.
struct Wait {
  bool running = false;
  QElapsedTimer clock;
  std::unique_ptr<ServerWaitWindow> window;
};

Wait& currentWait() {
  static Wait wait;
  return wait;
}

}  // namespace

ServerWaitWindow::ServerWaitWindow()
    : QWidget(nullptr, Qt::Dialog),
      what_(new QLabel(this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setObjectName(QStringLiteral("ServerWait"));
  setWindowTitle(kServerWaitTitle);
  setAccessibleName(kServerWaitTitle);
  what_->setObjectName(QStringLiteral("ServerWaitText"));
  cancel_->setObjectName(QStringLiteral("ServerWaitCancel"));
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(what_, 1);
  layout->addWidget(cancel_);
  connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
  centreOnScreen(this);
}

void ServerWaitWindow::setWhat(const QString& what) {
  what_->setText(what);
  what_->setAccessibleName(what);
}

void ServerWaitWindow::closeEvent(QCloseEvent* event) {
  // Closing the window by its frame is the Cancel button; it goes once the wait has ended.
  cancel();
  event->ignore();
}

bool waitForServerWithEvents(const QString& what) {
  Wait& wait = currentWait();
  if (what.isEmpty()) {
    wait.running = false;
    wait.window.reset();
    return true;
  }
  if (!wait.running) {
    wait.running = true;
    wait.clock.start();
  }
  if (!wait.window && wait.clock.elapsed() >= serverWaitShowAfterMs) {
    wait.window = std::make_unique<ServerWaitWindow>();
    wait.window->setWhat(what);
    wait.window->show();
    wait.window->raise();
  } else if (wait.window) {
    wait.window->setWhat(what);
  }
  {
    InputGate gate(wait.window.get());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Esc counts only while the wait shows: before that, nothing told the user what it cancels.
    if (gate.escapePressed() && wait.window) wait.window->cancel();
  }
  return !(wait.window && wait.window->isCancelled());
}

void setServerWaitShowDelay(int milliseconds) {
  serverWaitShowAfterMs = milliseconds;
}

ServerWaitWindow* shownServerWait() {
  return currentWait().window.get();
}

}  // namespace userdesk::ui
