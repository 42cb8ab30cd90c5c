// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace userdesk::ui {

// While it exists, the user's input to the program's windows is held back, because an
// operation that waits is still running; Esc is noted as the request to cancel. Input to the
// `open` widget and its children (the wait's window or line, with its Cancel button) goes
// through.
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
  QPointer<QWidget> open_;
  bool escapePressed_ = false;
};

}  // namespace userdesk::ui
