// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace userdesk::ui {

// While it exists, the user's input to the program's windows is held back, because an
// operation that waits is still running; Esc is noted as the request to cancel. Input to the
// `open` widget and its children (the wait's window or line, with its Cancel button) goes
// through. A request to close a window is not lost: it is made again once the gate goes, and
// held back again while another gate stands, until no wait is running.
class InputGate : public QObject {
 public:
  explicit InputGate(QWidget* open = nullptr);
  ~InputGate() override;
  InputGate(const InputGate&) = delete;
  InputGate& operator=(const InputGate&) = delete;

  bool escapePressed() const { return escapePressed_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void holdBackClose(QObject* window);

  QPointer<QWidget> open_;
  bool escapePressed_ = false;
  std::vector<QPointer<QObject>> closeRequests_;
};

}  // namespace userdesk::ui
