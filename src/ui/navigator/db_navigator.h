// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QWidget>

#include <memory>

#include "ui/window/loadable.h"

namespace userdesk::data {
class TDataSource;
class DataLink;
}  // namespace userdesk::data

namespace userdesk::ui {

class NavButton;

// The buttons of a record navigator, left to right.
enum class NavigateButton {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel,
  nbRefresh
};
inline constexpr int kNavigateButtonCount = 10;

// A strip of ten buttons that move through the rows of a data source's table and start,
// store or abandon changes. The buttons share its width equally and take its full height; each
// is enabled by the table's state. It is not a tab stop and never takes the focus.
class TDBNavigator : public QWidget, public Loadable {
  Q_OBJECT
  Q_PROPERTY(data::TDataSource* DataSource READ dataSource WRITE setDataSource)

 public:
  explicit TDBNavigator(QWidget* parent = nullptr);
  ~TDBNavigator() override;

  data::TDataSource* dataSource() const;
  void setDataSource(data::TDataSource* source);

  NavButton* button(NavigateButton kind) const;

  void loaded() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Link;

  void arrangeButtons();
  void updateButtons();
  void buttonClicked(NavigateButton kind);
  void act(NavigateButton kind);

  std::unique_ptr<Link> link_;
  QList<NavButton*> buttons_;
};

}  // namespace userdesk::ui
