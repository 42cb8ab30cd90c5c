// SPDX-License-Identifier: MIT
#pragma once

#include <QGroupBox>
#include <QString>

class QLabel;
class QPushButton;

namespace userdesk::ui {

// A line over the bottom of a window, where the progress of a long read shows, that tells what
// a lasting wait on the server waits for, with a Cancel button. Once made, the waits on the
// server show here instead of in a window of their own for as long as its window shows.
class ServerWaitLine : public QGroupBox {
 public:
  explicit ServerWaitLine(QWidget* over);
  ~ServerWaitLine() override;

  void showWhat(const QString& what);
  bool isCancelled() const { return cancelled_; }
  void cancel() { cancelled_ = true; }
  // Hides the line and forgets a cancel, for the next wait.
  void end();

  // The line of the window that shows, if there is one.
  static ServerWaitLine* ofShownWindow();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QLabel* what_;
  QPushButton* cancel_;
  bool cancelled_ = false;
};

}  // namespace userdesk::ui
