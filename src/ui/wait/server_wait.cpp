// SPDX-License-Identifier: MIT
#include "ui/wait/server_wait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <memory>

#include "ui/wait/input_gate.h"
#include "ui/wait/server_wait_line.h"
#include "ui/window/window_frame.h"

namespace userdesk::ui {

const QString kServerWaitTitle = QStringLiteral("Waiting for the server");

namespace {

int serverWaitShowAfterMs = 500;

// The wait in progress: started by its first step, ended by the empty text.
struct Wait {
  bool running = false;
  QElapsedTimer clock;
  // Where the wait shows once it lasts: the line of the main window while that shows, this
  // window of its own before (the connect after the login dialog).
  std::unique_ptr<ServerWaitWindow> window;
  QPointer<ServerWaitLine> line;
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
    if (wait.line) wait.line->end();
    wait.line = nullptr;
    return true;
  }
  if (!wait.running) {
    wait.running = true;
    wait.clock.start();
  }
  const bool shown = wait.window || wait.line;
  if (!shown && wait.clock.elapsed() >= serverWaitShowAfterMs) {
    wait.line = ServerWaitLine::ofShownWindow();
    if (wait.line) {
      wait.line->showWhat(what);
    } else {
      wait.window = std::make_unique<ServerWaitWindow>();
      wait.window->setWhat(what);
      wait.window->show();
      wait.window->raise();
    }
  } else if (wait.window) {
    wait.window->setWhat(what);
  } else if (wait.line) {
    wait.line->showWhat(what);
  }
  {
    InputGate gate(wait.window ? static_cast<QWidget*>(wait.window.get()) : wait.line.data());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Esc counts only while the wait shows: before that, nothing told the user what it cancels.
    if (gate.escapePressed() && wait.window) wait.window->cancel();
    if (gate.escapePressed() && wait.line) wait.line->cancel();
  }
  return !(wait.window && wait.window->isCancelled()) && !(wait.line && wait.line->isCancelled());
}

void setServerWaitShowDelay(int milliseconds) {
  serverWaitShowAfterMs = milliseconds;
}

ServerWaitWindow* shownServerWait() {
  return currentWait().window.get();
}

ServerWaitLine* shownServerWaitLine() {
  return currentWait().line.data();
}

}  // namespace userdesk::ui
