#pragma once

#include <QAbstractButton>

#include "ui/navigator_glyphs.h"

// One button of a record navigator: a raised push button with its picture, greyed while
// disabled. It never takes the focus, so a click leaves the focus where it was.
class TNavButton : public QAbstractButton {
  Q_OBJECT

 public:
  TNavButton(userdesk::ui::NavigateButton kind, QWidget* parent = nullptr);
  ~TNavButton() override;

  userdesk::ui::NavigateButton kind() const { return kind_; }
  // The button's hint; kept, never shown (the window shows no tooltips).
  const QString& hint() const { return hint_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  userdesk::ui::NavigateButton kind_;
  QString hint_;
  QPixmap normal_;
  QPixmap greyed_;
};
