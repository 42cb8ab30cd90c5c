// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace userdesk::data {

// A non-visual component of a window definition: named by its object name, owned by its
// window, and told once the whole definition has been read.
class TComponent : public QObject {
  Q_OBJECT

 public:
  explicit TComponent(QObject* owner = nullptr) : QObject(owner) {}

  // The loaded step: every setting and reference of the definition is in place.
  virtual void loaded() {}
};

}  // namespace userdesk::data
