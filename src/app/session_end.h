// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QSocketNotifier;

namespace userdesk::app {

// The end of the user's session on this platform: the session or the system asks the program to
// end with SIGTERM or SIGHUP. The program always agrees: sessionEnding() is emitted from the event
// loop (never from the signal handler), and the shell then runs its normal end with exit code 0.
class SessionEndWatcher : public QObject {
  Q_OBJECT

 public:
  explicit SessionEndWatcher(QObject* parent = nullptr);
  ~SessionEndWatcher() override;

  // Emits sessionEnding() now for a signal that arrived and was not yet handled.
  void deliverPending();

 Q_SIGNALS:
  void sessionEnding();

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace userdesk::app
