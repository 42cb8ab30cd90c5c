// SPDX-License-Identifier: MIT
#pragma once

#include "data/text_codec.h"

#include "app/session_end.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <new>
#include <vector>

namespace userdesk::app {

// The application object: the title, the forms it owns, the event loop and the reporting of
// errors. One per process, reachable through Application.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Sets up the data-access library; a failure is not reported here.
  void initialize();

  const data::Text& title() const { return title_; }
  void setTitle(const data::Text& title);

  // Creates a form owned by the application into reference. The reference points at the form's
  // storage before the form is built and is reset when building fails; the first form created
  // becomes the main form. Errors of the form's constructor propagate.
  template <class Form>
  void createForm(Form*& reference);
  QWidget* mainForm() const { return mainForm_; }

  // Shows the main form and runs the event loop until terminate() is called; returns at once
  // when terminate() was called before it.
  void run();
  // Ends the event loop; closing the main form and the end of the session call it. Called while
  // the main form is still being created, it closes the open login dialog or error box as
  // cancelled, and no further box or login dialog opens: creation finishes without the user, and
  // run() returns at once.
  void terminate();
  bool isTerminating() const { return terminating_; }

  // Cancels any mouse capture; then shows an Exception in the error box, ignores an EAbort and
  // shows any other error object in the fatal error box without ending the program. Call it from
  // a catch block: reportError(std::current_exception(), this).
  void reportError(const std::exception_ptr& error, QObject* sender);
  // For an error that leaves the entry: the fatal error box; the exit code becomes 1.
  void fatalReport(const std::exception_ptr& error);

  int exitCode() const { return exitCode_; }

  // The end of the process: hides every window, destroys the forms last-created first and
  // releases the data-access library.
  void shutdown();

  // Errors that escape the handling of an event are reported here and the loop goes on.
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void installDataHooks();
  void adoptForm(QWidget* form, std::function<void()> resetReference);
  void cancelMouseCapture();
  static void closeModalDialogs();
  void showFatalBox(const std::exception_ptr& error, const void* fallbackAddress);

  data::Text title_;
  QPointer<QWidget> mainForm_;
  struct OwnedForm {
    QPointer<QWidget> form;
    std::function<void()> resetReference;
  };
  std::vector<OwnedForm> forms_;
  SessionEndWatcher* sessionEnd_;
  bool terminating_ = false;
  bool mustFinaliseDataAccess_ = false;
  int exitCode_ = 0;
};

// The application object, set while it exists.
extern TApplication* Application;

template <class Form>
void TApplication::createForm(Form*& reference) {
  void* storage = ::operator new(sizeof(Form));
  reference = static_cast<Form*>(storage);
  Form* form = nullptr;
  try {
    form = new (storage) Form();
  } catch (...) {
    reference = nullptr;
    ::operator delete(storage);
    throw;
  }
  adoptForm(form, [&reference] { reference = nullptr; });
}

}  // namespace userdesk::app
