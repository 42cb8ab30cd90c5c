// SPDX-License-Identifier: MIT
#include "app/session_end.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

namespace userdesk::app {

namespace {

// The signal handler only writes a byte; the event loop reads it (the self-pipe pattern).
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int /*signal*/) {
  const char byte = 1;
  // The pipe is non-blocking, so a write to a full one fails instead of hanging the handler. The
  // lost byte does not matter, since the bytes already waiting cause the same emission.
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

}  // namespace

SessionEndWatcher::SessionEndWatcher(QObject* parent) : QObject(parent) {
  // The pipe is created once and kept for later watchers. If it cannot be made, no handler is
  // installed here and the signals keep the action they had.
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SessionEndWatcher::deliverPending);
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void SessionEndWatcher::deliverPending() {
  if (signalPipe[0] < 0) return;
  // Draining the pipe first merges signals: SIGHUP followed by SIGTERM leaves two bytes but causes
  // one emission.
  bool pending = false;
  char buffer[16];
  while (read(signalPipe[0], buffer, sizeof buffer) > 0) pending = true;
  if (pending) Q_EMIT sessionEnding();
}

SessionEndWatcher::~SessionEndWatcher() {
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
}

}  // namespace userdesk::app
