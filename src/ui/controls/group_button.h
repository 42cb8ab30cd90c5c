// SPDX-License-Identifier: MIT
#pragma once

#include <QRadioButton>

#include <functional>

namespace userdesk::ui {

// One button of a radio group. The group decides whether a click selects it; the arrow keys
// move the focus to the neighbouring button, which counts as a click on it when it is not
// selected.
class GroupButton : public QRadioButton {
  Q_OBJECT

 public:
  explicit GroupButton(const QString& text, QWidget* parent = nullptr);
  ~GroupButton() override;

  // Called on every click in place of toggling the button.
  std::function<void()> onClick;

 protected:
  void nextCheckState() override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace userdesk::ui
