// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace userdesk::ui {

extern const QString kServerWaitTitle;

// The program's own small window for a wait on the server that lasts: what the program waits
// for, and a Cancel button. Centred on the screen like the other dialogs.
class ServerWaitLine;

class ServerWaitWindow : public QWidget {
 public:
  ServerWaitWindow();

  void setWhat(const QString& what);
  bool isCancelled() const { return cancelled_; }
  void cancel() { cancelled_ = true; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* what_;
  QPushButton* cancel_;
  bool cancelled_ = false;
};

// The server-wait hook of the program (data/hooks.h): paints and runs timers while a call to
// the server waits, holds the user's input back meanwhile and, once the wait has lasted half a
// second, shows what it waits for with a Cancel button: on the main window's wait line while
// that window shows, in a small window of its own before; Esc cancels while that shows. An
// empty `what` ends the wait. Returns false once the user has cancelled.
bool waitForServerWithEvents(const QString& what);

// How long a wait runs before it shows (half a second unless changed).
void setServerWaitShowDelay(int milliseconds);
// The window of the wait in progress, while it shows; null otherwise.
ServerWaitWindow* shownServerWait();
// The line of the main window showing the wait in progress; null otherwise.
ServerWaitLine* shownServerWaitLine();

}  // namespace userdesk::ui
