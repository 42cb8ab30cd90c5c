// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QKeySequence>
#include <QTimer>

#include "ui/navigator/db_navigator.h"

namespace userdesk::ui {

// One button of a record navigator: a raised push button with its picture, greyed while
// disabled. It never takes the focus, so a click leaves the focus where it was.
//
// It is pressed with the left mouse button and emits clicked() when released over it; released
// elsewhere it does nothing. A repeating button also emits clicked() on every expiry of its own
// timer while it is held and the pointer is over it: the timer runs from the press, first for
// the delay, then for the interval, whether or not the pointer stays over the button.
class NavButton : public QAbstractButton {
  Q_OBJECT

 public:
  NavButton(NavigateButton kind, QWidget* parent = nullptr);
  ~NavButton() override;

  NavigateButton kind() const { return kind_; }
  // The button's hint; kept, never shown (the window shows no tooltips). A screen reader speaks
  // it as the button's name.
  const QString& hint() const { return hint_; }
  // The key that acts as a click from anywhere in the window; the button's accessible
  // description names it.
  QKeySequence key() const;

  bool isRepeating() const { return repeating_; }
  void setRepeating(bool on);
  // Milliseconds from the press to the first repetition, and between the later ones.
  void setRepeatTimes(int delay, int interval);
  int repeatDelay() const { return repeatDelay_; }
  int repeatInterval() const { return repeatInterval_; }
  // Whether the left button went down on this button and is not yet released or let go of.
  bool isHeld() const { return held_; }
  // Ends a press without acting: the repetition stops and the button is up; the release that
  // follows does nothing.
  void letGo();
  // The repetition timer, for looking at; it runs only while the button is held.
  const QTimer& repeatTimer() const { return repeatTimer_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void repeatTimerExpired();

  NavigateButton kind_;
  QString hint_;
  QPixmap normal_;
  QPixmap greyed_;
  bool repeating_ = false;
  bool held_ = false;
  int repeatDelay_ = 400;
  int repeatInterval_ = 100;
  QTimer repeatTimer_;
};

}  // namespace userdesk::ui
