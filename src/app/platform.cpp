// SPDX-License-Identifier: MIT
#include "app/platform.h"

#include "app/application.h"
#include "app/code_location.h"
#include "app/error_texts.h"
#include "app/message_boxes.h"

#include <QGuiApplication>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace userdesk::app {

using namespace data;

namespace {

constexpr int kRuntimeErrorNumber = 217;

// The program takes no command-line arguments, so Qt sees only the program name.
int qtArgc = 1;
char* qtArgv[] = {nullptr, nullptr};

QtMessageHandler previousHandler = nullptr;

// Qt ends the process with a fatal message when no platform plugin can start (the display
// cannot be opened); while the application object is created that is the last-resort failure.
void startupMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type != QtFatalMsg) {
    if (previousHandler) previousHandler(type, context, message);
    return;
  }
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  lastResortExit(__builtin_return_address(0));
}

// The login password passes through this process's memory: no core dump may carry it off, and
// no other process of the same user may attach to read it.
void forbidCoreDumps() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

bool canShowBox() {
  return QGuiApplication::instance() && !QGuiApplication::platformName().isEmpty() &&
         QGuiApplication::platformName() != QLatin1String("offscreen") &&
         QGuiApplication::platformName() != QLatin1String("minimal");
}

}  // namespace

void lastResortExit(const void* address) {
  const Text text = lastResortErrorText(kRuntimeErrorNumber, locateCode(address).offset);
  if (canShowBox())
    showLastResortBox(text);
  else
    std::fprintf(stderr, "%s\n", text.constData());
  std::fflush(stderr);
  // The half-built application object must not run its destructors.
  std::_Exit(kRuntimeErrorNumber);
}

Platform::Platform(int /*argc*/, char** argv) {
  forbidCoreDumps();
  std::setlocale(LC_ALL, "");
  // The window scales itself to the screen resolution; the toolkit must not scale it again.
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qtArgv[0] = argv[0];
  previousHandler = qInstallMessageHandler(startupMessageHandler);
  try {
    application_ = std::make_unique<TApplication>(qtArgc, qtArgv);
  } catch (...) {
    lastResortExit(__builtin_return_address(0));
  }
  qInstallMessageHandler(previousHandler);
}

Platform::~Platform() = default;

int Platform::end() {
  application_->shutdown();
  const int exitCode = application_->exitCode();
  application_.reset();
  return exitCode;
}

}  // namespace userdesk::app
