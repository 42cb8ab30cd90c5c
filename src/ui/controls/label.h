// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

#include "data/text_codec.h"
#include "ui/window/loadable.h"

class QShortcut;

namespace userdesk::ui {

// A one-line caption. It takes the size of its caption (AutoSize) and never takes the focus
// itself; Alt with its accelerator character (the one after "&") focuses its FocusControl.
class TLabel : public QWidget, public Loadable {
  Q_OBJECT
  Q_PROPERTY(QByteArray Caption READ caption WRITE setCaption)
  Q_PROPERTY(QWidget* FocusControl READ focusControl WRITE setFocusControl)
  Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)

 public:
  explicit TLabel(QWidget* parent = nullptr);
  ~TLabel() override;

  const data::Text& caption() const { return caption_; }
  void setCaption(const data::Text& caption);
  QWidget* focusControl() const { return focusControl_; }
  void setFocusControl(QWidget* control);
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool on);

  void loaded() override { adjustBounds(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  // A click on a label does nothing, and goes no further.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString shownText() const { return data::toQString(caption_); }
  void adjustBounds();
  void updateAccelerator();

  data::Text caption_;
  QPointer<QWidget> focusControl_;
  bool autoSize_ = true;
  QShortcut* accelerator_ = nullptr;
};

}  // namespace userdesk::ui
