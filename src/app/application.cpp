// SPDX-License-Identifier: MIT
#include "app/application.h"

#include "app/code_location.h"
#include "app/error_texts.h"
#include "app/message_boxes.h"
#include "data/data_access.h"
#include "data/exceptions.h"
#include "data/hooks.h"
#include "ui/dialogs/login_dialog.h"
#include "ui/wait/read_progress.h"
#include "ui/wait/server_wait.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialog>
#include <QIcon>
#include <QWidget>

#include <algorithm>

static void initialiseResources() {
  Q_INIT_RESOURCE(userdesk_app);
}

namespace userdesk::app {

using namespace data;

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  Application = this;
  initialiseResources();
  // The main form, not the last visible window, decides when the program ends: closing the
  // login dialog or an error box must not end it.
  setQuitOnLastWindowClosed(false);
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/MAINICON_16.png"));
  icon.addFile(QStringLiteral(":/icons/MAINICON.png"));
  setWindowIcon(icon);
  // Lets desktop shells match the windows to the installed desktop entry and its icon.
  setDesktopFileName(QStringLiteral("userdesk"));
  installDataHooks();
  // At the end of the session the program agrees to end and runs its normal end.
  sessionEnd_ = new SessionEndWatcher(this);
  connect(sessionEnd_, &SessionEndWatcher::sessionEnding, this, &TApplication::terminate);
}

void TApplication::installDataHooks() {
  // The data components report their own failures and ask for credentials through these hooks;
  // the shell answers with the error box and the login dialog.
  setErrorReporter(
      [this](const std::exception_ptr& error, QObject* sender) { reportError(error, sender); });
  data::setLoginPrompt([this](const QString& componentName,
                              const QString& connectionString) -> std::optional<LoginCredentials> {
    // The program is ending: the attempt counts as cancelled.
    if (terminating_) return std::nullopt;
    // Handed over, not copied: the caller wipes the one buffer the password lives in.
    // The connection string goes through the code page on purpose: the user name it proposes is
    // sent back as a text of the code page, so the dialog shows the name the login will send.
    return ui::TLoginDialog::login(toText(componentName), toText(connectionString));
  });
  setReadWait(&ui::waitForRowsWithEvents);
  setServerWait(&ui::waitForServerWithEvents);
}

TApplication::~TApplication() {
  shutdown();
  setErrorReporter(nullptr);
  data::setLoginPrompt(nullptr);
  setReadWait(nullptr);
  setServerWait(nullptr);
  Application = nullptr;
}

void TApplication::initialize() {
  mustFinaliseDataAccess_ = initialiseDataAccess();
}

void TApplication::setTitle(const Text& title) {
  title_ = title;
}

void TApplication::adoptForm(QWidget* form, std::function<void()> resetReference) {
  forms_.push_back({form, std::move(resetReference)});
  if (!mainForm_) mainForm_ = form;
}

void TApplication::run() {
  // An end of the session that arrived while the last step of start-up ran counts before the
  // main form is shown.
  sessionEnd_->deliverPending();
  if (!mainForm_ || terminating_) return;
  mainForm_->show();
  exec();
}

void TApplication::terminate() {
  terminating_ = true;
  // Before the event loop runs, quit() does nothing: the dialogs of start-up are closed here.
  closeModalDialogs();
  quit();
}

void TApplication::closeModalDialogs() {
  // Innermost first; each one's own loop ends as soon as control returns to it.
  while (auto* dialog = qobject_cast<QDialog*>(activeModalWidget())) {
    dialog->reject();
    if (activeModalWidget() == dialog) break;
  }
}

void TApplication::cancelMouseCapture() {
  // A popup (menu, drop-down list) and an explicit mouse grab are both the capture that a
  // modal box must not leave behind; a held-down button is released without a click.
  while (QWidget* popup = activePopupWidget()) popup->close();
  if (QWidget* grabber = QWidget::mouseGrabber()) {
    grabber->releaseMouse();
    if (auto* button = qobject_cast<QAbstractButton*>(grabber)) button->setDown(false);
  }
}

void TApplication::reportError(const std::exception_ptr& error, QObject* /*sender*/) {
  cancelMouseCapture();
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    // Once the program is ending no new box waits for the user.
    if (!terminating_) showErrorBox(title_, e.message());
  } catch (...) {
    showFatalBox(error, __builtin_return_address(0));
  }
}

void TApplication::fatalReport(const std::exception_ptr& error) {
  showFatalBox(error, __builtin_return_address(0));
  exitCode_ = 1;
}

void TApplication::showFatalBox(const std::exception_ptr& error, const void* fallbackAddress) {
  Text message;
  const void* address = fallbackAddress;
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    message = e.message();
    address = e.address();
  } catch (...) {
  }
  const CodeLocation location = locateCode(address);
  showFatalErrorBox(
      fatalErrorText(errorClassName(error), location.moduleName, location.offset, message));
}

void TApplication::shutdown() {
  for (QWidget* window : topLevelWidgets()) window->hide();
  // Last created first; each form destroys its own controls and components.
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
    delete it->form.data();
    it->resetReference();
  }
  forms_.clear();
  if (mustFinaliseDataAccess_) finaliseDataAccess();
  mustFinaliseDataAccess_ = false;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    const bool result = QApplication::notify(receiver, event);
    // Closing the main form ends the program; nothing can veto it after the close went through.
    if (event->type() == QEvent::Close && event->isAccepted() && receiver == mainForm_) terminate();
    return result;
  } catch (...) {
    reportError(std::current_exception(), this);
    return false;
  }
}

}  // namespace userdesk::app
