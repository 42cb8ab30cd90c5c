// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace userdesk::ui {

// The classes a window definition may name, each with the function that creates a component
// of it (without owner or parent: the loader sets those).
class ComponentRegistry {
 public:
  using Factory = std::function<QObject*()>;

  // The program's registry, holding every class its windows use.
  static ComponentRegistry& standard();

  template <class Component>
  void registerClass(const QString& className) {
    factories_.insert(className, [] { return new Component; });
  }
  bool contains(const QString& className) const { return factories_.contains(className); }
  // Throws data::Exception "Class %s not found" for a class that is not registered.
  QObject* create(const QString& className) const;

 private:
  QHash<QString, Factory> factories_;
};

}  // namespace userdesk::ui
