// SPDX-License-Identifier: MIT
#include "ui/navigator/db_navigator.h"

#include <QShortcut>

#include "data/ado_table.h"
#include "data/data_source.h"
#include "ui/controls/event_errors.h"
#include "ui/dialogs/confirm_delete.h"
#include "ui/navigator/nav_button.h"

namespace userdesk::ui {

using namespace data;

// Tells the navigator of every change of the table that can change which buttons work.
class TDBNavigator::Link : public DataLink {
 public:
  explicit Link(TDBNavigator& navigator) : navigator_(navigator) {}

 protected:
  void activeChanged() override { navigator_.updateButtons(); }
  void editingChanged() override { navigator_.updateButtons(); }
  void dataSetChanged() override { navigator_.updateButtons(); }
  void dataSetScrolled(int) override { navigator_.updateButtons(); }

 private:
  TDBNavigator& navigator_;
};

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent), link_(std::make_unique<Link>(*this)) {
  setFocusPolicy(Qt::NoFocus);
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    const auto kind = static_cast<NavigateButton>(i);
    auto* button = new NavButton(kind, this);
    // Prior and next repeat while held: after 400 ms, then every 100 ms.
    if (kind == NavigateButton::nbPrior || kind == NavigateButton::nbNext) {
      button->setRepeating(true);
      button->setRepeatTimes(400, 100);
    }
    connect(button, &NavButton::clicked, this, [this, kind] { buttonClicked(kind); });
    // The button's key works from anywhere in the window, and like a click leaves the focus
    // where it is; a disabled button does not react.
    auto* shortcut = new QShortcut(button->key(), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, kind] {
      if (this->button(kind)->isEnabled()) buttonClicked(kind);
    });
    buttons_.append(button);
  }
  updateButtons();
}

TDBNavigator::~TDBNavigator() {
  link_->setDataSource(nullptr);
}

TDataSource* TDBNavigator::dataSource() const {
  return link_->dataSource();
}

void TDBNavigator::setDataSource(TDataSource* source) {
  link_->setDataSource(source);
  updateButtons();
}

NavButton* TDBNavigator::button(NavigateButton kind) const {
  return buttons_[static_cast<int>(kind)];
}

void TDBNavigator::loaded() {
  arrangeButtons();
  updateButtons();
}

void TDBNavigator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrangeButtons();
}

// Side by side from the left without gaps, each a tenth of the width and the full height.
void TDBNavigator::arrangeButtons() {
  const int buttonWidth = width() / int(buttons_.size());
  for (int i = 0; i < buttons_.size(); ++i)
    buttons_[i]->setGeometry(i * buttonWidth, 0, buttonWidth, height());
}

void TDBNavigator::updateButtons() {
  const TADOTable* table = link_->active() ? link_->dataSet() : nullptr;
  const bool canModify = table && table->canModify();
  const bool editing = link_->editing();
  const bool bof = table && table->bof();
  const bool eof = table && table->eof();
  auto enable = [this](NavigateButton kind, bool on) { button(kind)->setEnabled(on); };
  enable(NavigateButton::nbFirst, table && !bof);
  enable(NavigateButton::nbPrior, table && !bof);
  enable(NavigateButton::nbNext, table && !eof);
  enable(NavigateButton::nbLast, table && !eof);
  enable(NavigateButton::nbInsert, canModify);
  enable(NavigateButton::nbDelete, canModify && !(bof && eof));
  enable(NavigateButton::nbEdit, canModify && !editing);
  enable(NavigateButton::nbPost, canModify && editing);
  enable(NavigateButton::nbCancel, canModify && editing);
  enable(NavigateButton::nbRefresh, canModify);
}

// An action that fails ends the press first: the repetition stops and the button is up, so
// nothing acts again while the error box is open. The box opens once control is back in the event
// loop, never inside the button's timer or mouse handling.
void TDBNavigator::buttonClicked(NavigateButton kind) {
  try {
    act(kind);
  } catch (...) {
    button(kind)->letGo();
    reportErrorLater(std::current_exception(), this);
  }
}

void TDBNavigator::act(NavigateButton kind) {
  TADOTable* table = link_->active() ? link_->dataSet() : nullptr;
  if (!table) return;
  switch (kind) {
    case NavigateButton::nbFirst:
      table->first();
      break;
    case NavigateButton::nbPrior:
      table->prior();
      break;
    case NavigateButton::nbNext:
      table->next();
      break;
    case NavigateButton::nbLast:
      table->last();
      break;
    case NavigateButton::nbInsert:
      table->insert();
      break;
    case NavigateButton::nbDelete:
      if (confirmDelete(this)) table->deleteRecord();
      break;
    case NavigateButton::nbEdit:
      table->edit();
      break;
    case NavigateButton::nbPost:
      table->post();
      break;
    case NavigateButton::nbCancel:
      table->cancel();
      break;
    case NavigateButton::nbRefresh:
      table->refresh();
      break;
  }
}

}  // namespace userdesk::ui
