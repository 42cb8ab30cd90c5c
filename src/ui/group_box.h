#pragma once

#include <QWidget>

#include "data/text_codec.h"
#include "ui/loadable.h"

// A 3-D frame around other controls with its caption set into the top edge, near the left.
// It never takes the focus itself.
class TGroupBox : public QWidget, public userdesk::ui::Loadable {
  Q_OBJECT
  Q_PROPERTY(QByteArray Caption READ caption WRITE setCaption)

 public:
  explicit TGroupBox(QWidget* parent = nullptr);
  ~TGroupBox() override;

  const userdesk::Text& caption() const { return caption_; }
  void setCaption(const userdesk::Text& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  userdesk::Text caption_;
};
