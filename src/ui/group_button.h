#pragma once

#include <QRadioButton>

#include <functional>

// One button of a radio group. The group decides whether a click selects it; the arrow keys
// move the focus to the neighbouring button, which counts as a click on it when it is not
// selected.
class TGroupButton : public QRadioButton {
  Q_OBJECT

 public:
  explicit TGroupButton(const QString& text, QWidget* parent = nullptr);
  ~TGroupButton() override;

  // Called on every click in place of toggling the button.
  std::function<void()> onClick;

 protected:
  void nextCheckState() override;
  void keyPressEvent(QKeyEvent* event) override;
};
