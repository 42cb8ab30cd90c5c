// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFont>
#include <QMargins>
#include <QRect>
#include <QScrollArea>
#include <QSize>

#include "data/text_codec.h"
#include "ui/window/loadable.h"

namespace userdesk::ui {

// A window defined by a window definition. Its controls stand on the client area and scroll
// together when the window is smaller than they need (AutoScroll); the keyboard focus walks
// them by their declared tab order.
class TForm : public QScrollArea, public Loadable {
  Q_OBJECT
  Q_PROPERTY(QByteArray Caption READ caption WRITE setCaption)
  Q_PROPERTY(int Left READ left WRITE setLeft)
  Q_PROPERTY(int Top READ top WRITE setTop)
  Q_PROPERTY(int Width READ outerWidth WRITE setOuterWidth)
  Q_PROPERTY(int Height READ outerHeight WRITE setOuterHeight)
  Q_PROPERTY(QString Color READ color WRITE setColor)
  Q_PROPERTY(QFont Font READ font WRITE setFont)
  Q_PROPERTY(int PixelsPerInch READ pixelsPerInch WRITE setPixelsPerInch)
  Q_PROPERTY(int TextHeight READ textHeight WRITE setTextHeight)
  Q_PROPERTY(bool Scaled READ isScaled WRITE setScaled)
  Q_PROPERTY(bool OldCreateOrder READ oldCreateOrder WRITE setOldCreateOrder)

 public:
  explicit TForm(QWidget* parent = nullptr);
  ~TForm() override;

  // The parent of the window's controls; it scrolls inside the window.
  QWidget* clientArea() const { return widget(); }

  const data::Text& caption() const { return caption_; }
  void setCaption(const data::Text& caption);
  // The window's rectangle on the screen, frame and title bar included. The client area is
  // what the frame leaves; without a window manager there is no frame.
  QRect outerGeometry() const { return geometry().marginsAdded(frame_); }
  void setOuterGeometry(const QRect& outer);
  int left() const { return outerGeometry().x(); }
  void setLeft(int left);
  int top() const { return outerGeometry().y(); }
  void setTop(int top);
  int outerWidth() const { return outerGeometry().width(); }
  void setOuterWidth(int width);
  int outerHeight() const { return outerGeometry().height(); }
  void setOuterHeight(int height);
  QString color() const { return color_; }
  void setColor(const QString& name);
  // The screen resolution and the height of "0" the layout was made for.
  int pixelsPerInch() const { return pixelsPerInch_; }
  void setPixelsPerInch(int pixelsPerInch) { pixelsPerInch_ = pixelsPerInch; }
  int textHeight() const { return textHeight_; }
  void setTextHeight(int height) { textHeight_ = height; }
  bool isScaled() const { return scaled_; }
  void setScaled(bool on) { scaled_ = on; }
  bool oldCreateOrder() const { return oldCreateOrder_; }
  void setOldCreateOrder(bool on) { oldCreateOrder_ = on; }

  // The right and bottom edges furthest out among the visible controls on the client area.
  QSize scrollRange() const { return scrollRange_; }

  void loaded() override;

 protected:
  // Loads the window definition stored for className (see loadWindowDefinition).
  void loadDefinition(const QString& className);
  // Points member at the component of that name; throws data::Exception when the window
  // has no such component of the member's class.
  template <class Component>
  void bindComponent(Component*& member, const char* name) {
    member = findChild<Component*>(QLatin1String(name));
    if (!member) missingComponent(name);
  }

  bool focusNextPrevChild(bool next) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  [[noreturn]] static void missingComponent(const char* name);
  // Moves one edge of the outer rectangle, or sets its width or height; the frame stays.
  void changeOuterGeometry(void (QRect::*change)(int), int value);
  // Takes the frame the window manager reports; the outer rectangle stays as it was.
  void updateFrame();
  void updateScrollRange();
  void watchControl(QObject* control);

  data::Text caption_;
  QMargins frame_;
  QString color_;
  int pixelsPerInch_ = 96;
  int textHeight_ = 0;
  bool scaled_ = true;
  bool oldCreateOrder_ = false;
  bool activatedBefore_ = false;
  QSize scrollRange_;
};

}  // namespace userdesk::ui
