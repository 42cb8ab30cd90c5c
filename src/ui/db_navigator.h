#pragma once

#include <QList>
#include <QWidget>

#include <memory>

#include "ui/loadable.h"
#include "ui/navigator_glyphs.h"

namespace userdesk {
class TDataSource;
class TDataLink;
}  // namespace userdesk

class TNavButton;

// A strip of ten buttons that move through the rows of a data source's table and start,
// store or abandon changes. The buttons share its width equally and take its full height; each
// is enabled by the table's state. It is not a tab stop and never takes the focus.
class TDBNavigator : public QWidget, public userdesk::ui::Loadable {
  Q_OBJECT
  Q_PROPERTY(userdesk::TDataSource* DataSource READ dataSource WRITE setDataSource)

 public:
  explicit TDBNavigator(QWidget* parent = nullptr);
  ~TDBNavigator() override;

  userdesk::TDataSource* dataSource() const;
  void setDataSource(userdesk::TDataSource* source);

  TNavButton* button(userdesk::ui::NavigateButton kind) const;

  void loaded() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Link;

  void arrangeButtons();
  void updateButtons();
  void buttonClicked(userdesk::ui::NavigateButton kind);
  void act(userdesk::ui::NavigateButton kind);

  std::unique_ptr<Link> link_;
  QList<TNavButton*> buttons_;
};
