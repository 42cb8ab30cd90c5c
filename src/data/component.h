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

 protected:
  // While the definition is read, a component's Active or Connected only records the declared
  // value, which its loaded step takes on; once loading ends it opens or closes at once.
  bool isLoading() const { return loading_; }
  void endLoading() { loading_ = false; }
  bool streamedActive() const { return streamedActive_; }
  void setStreamedActive(bool on) { streamedActive_ = on; }

 private:
  bool loading_ = true;
  bool streamedActive_ = false;
};

}  // namespace userdesk::data
