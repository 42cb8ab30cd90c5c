// SPDX-License-Identifier: MIT
#include "data/hooks.h"

#include <QPointer>
#include <QTimer>

namespace userdesk::data {

namespace {

// Holds the four callbacks the application installs, each in a function-local static that is built
// empty on first use, so a setter may run even during static initialization. The getters return
// references to these statics, so a later set shows through a reference already held.
LoginPrompt& loginPromptHook() {
  static LoginPrompt prompt;
  return prompt;
}

ErrorReporter& errorReporterHook() {
  static ErrorReporter reporter;
  return reporter;
}

}  // namespace

void setLoginPrompt(LoginPrompt prompt) {
  loginPromptHook() = std::move(prompt);
}

const LoginPrompt& loginPrompt() {
  return loginPromptHook();
}

void setErrorReporter(ErrorReporter reporter) {
  errorReporterHook() = std::move(reporter);
}

void reportError(const std::exception_ptr& error, QObject* sender) {
  if (!errorReporterHook()) std::rethrow_exception(error);
  errorReporterHook()(error, sender);
}

void reportErrorLater(std::exception_ptr error, QObject* sender, std::function<void()> settle) {
  // The timer has no context object, so it fires even after the sender is destroyed; the QPointer
  // is null by then, which skips settle and passes a null sender to the reporter.
  QTimer::singleShot(0, [error = std::move(error), source = QPointer<QObject>(sender),
                         settle = std::move(settle)] {
    if (settle && source) settle();
    reportError(error, source.data());
  });
}

namespace {
ReadWait& readWaitHook() {
  static ReadWait hook;
  return hook;
}
}  // namespace

void setReadWait(ReadWait wait) {
  readWaitHook() = std::move(wait);
}

const ReadWait& readWait() {
  return readWaitHook();
}

namespace {
ServerWait& serverWaitHook() {
  static ServerWait hook;
  return hook;
}
}  // namespace

void setServerWait(ServerWait wait) {
  serverWaitHook() = std::move(wait);
}

const ServerWait& serverWait() {
  return serverWaitHook();
}

}  // namespace userdesk::data
