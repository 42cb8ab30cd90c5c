// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include "data/text_codec.h"
#include "ui/window/loadable.h"

namespace userdesk::ui {

// A 3-D frame around other controls with its caption set into the top edge, near the left.
// It never takes the focus itself.
class TGroupBox : public QWidget, public Loadable {
  Q_OBJECT
  Q_PROPERTY(QByteArray Caption READ caption WRITE setCaption)

 public:
  explicit TGroupBox(QWidget* parent = nullptr);
  ~TGroupBox() override;

  const data::Text& caption() const { return caption_; }
  void setCaption(const data::Text& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  data::Text caption_;
};

}  // namespace userdesk::ui
