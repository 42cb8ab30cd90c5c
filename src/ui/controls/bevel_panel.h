// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace userdesk::ui {

// A plain panel drawn with an outer and an inner one-pixel bevel.
class BevelPanel : public QWidget {
  Q_OBJECT

 public:
  enum class Bevel { None, Raised, Lowered };

  explicit BevelPanel(QWidget* parent = nullptr);

  Bevel bevelOuter() const { return outer_; }
  void setBevelOuter(Bevel bevel);
  Bevel bevelInner() const { return inner_; }
  void setBevelInner(Bevel bevel);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Bevel outer_ = Bevel::Raised;
  Bevel inner_ = Bevel::None;
};

}  // namespace userdesk::ui
