// SPDX-License-Identifier: MIT
#pragma once

#include <clocale>
#include <string>

namespace userdesk::test {

// Switches the process locale (every category) for a scope and puts back the one before it.
// The program reads and writes text in the locale's code page, so tests pick it explicitly.
class LocaleGuard {
 public:
  explicit LocaleGuard(const char* name = "C.UTF-8")
      : previous_(std::setlocale(LC_ALL, nullptr)), ok_(std::setlocale(LC_ALL, name) != nullptr) {}
  ~LocaleGuard() { std::setlocale(LC_ALL, previous_.c_str()); }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

  // False when the system does not have the locale.
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_;
};

}  // namespace userdesk::test
