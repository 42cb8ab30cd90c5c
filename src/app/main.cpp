// SPDX-License-Identifier: MIT
#include "app/application.h"
#include "app/freed_memory.h"
#include "app/platform.h"
#include "ui/window/unit1.h"

#include <exception>

// Runs the program from start to end: the heap set-up comes first because it may restart the
// process, and platform.end() supplies the exit code even after a reported error.
int main(int argc, char* argv[]) {
  using userdesk::app::Application;
  using userdesk::ui::Form1;
  userdesk::app::wipeFreedMemory(argv);
  userdesk::app::Platform platform(argc, argv);
  try {
    Application->initialize();
    Application->setTitle("Velmora+ADO+MyOledb");
    Application->createForm(Form1);
    Application->run();
  } catch (...) {
    Application->fatalReport(std::current_exception());
  }
  return platform.end();
}
