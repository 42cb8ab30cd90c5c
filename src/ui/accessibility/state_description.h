// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "data/data_source.h"

namespace userdesk::ui {

// Keeps the dataset state in the accessible description of the data-aware controls, so that a
// screen reader hears on the focused control when an edit starts, a row is posted or cancelled,
// or a post is refused and the row stays changed. Owned by the window.
class StateDescription : public QObject, private data::DataLink {
  Q_OBJECT

 public:
  StateDescription(data::TDataSource* source, QList<QWidget*> controls, QObject* owner);
  ~StateDescription() override;

  // The text the controls carry now.
  const QString& text() const { return text_; }

 private:
  void activeChanged() override { update(); }
  void editingChanged() override { update(); }
  void dataSetChanged() override { update(); }
  void recordChanged(data::TField*) override { update(); }
  void update();

  QList<QPointer<QWidget>> controls_;
  QString text_;
};

}  // namespace userdesk::ui
