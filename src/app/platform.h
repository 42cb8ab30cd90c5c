// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

namespace userdesk::app {

class TApplication;

// What runs around the program's entry. Before it: the locale, the fatal reporter and the
// application object; a failure there (above all a display that cannot be opened) ends the
// process with exit code 217 after the last-resort box, or its text on standard error when no box
// can be shown. After it: the teardown and the exit code.
class Platform {
 public:
  Platform(int argc, char** argv);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // Tears the program down and returns the process's exit code.
  int end();

 private:
  std::unique_ptr<TApplication> application_;
};

// Shows the last-resort box (or writes its text to standard error) and ends the process with
// exit code 217; address is where the failure was raised.
[[noreturn]] void lastResortExit(const void* address);

}  // namespace userdesk::app
