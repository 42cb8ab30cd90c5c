#pragma once

#include <QApplication>

#include <exception>

#include "data/hooks.h"

namespace userdesk::test {

// The application object of widget tests: like the program's, it reports every error that
// escapes an event handler through the error hook (which a test fixture records) and goes on.
class ReportingApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      userdesk::reportError(std::current_exception(), receiver);
      return false;
    }
  }
};

}  // namespace userdesk::test

// A Qt Test main on the reporting application.
#define USERDESK_TEST_MAIN(TestObject)                    \
  int main(int argc, char** argv) {                       \
    userdesk::test::ReportingApplication app(argc, argv); \
    app.setAttribute(Qt::AA_Use96Dpi, true);              \
    TestObject test;                                      \
    QTEST_SET_MAIN_SOURCE_PATH                            \
    return QTest::qExec(&test, argc, argv);               \
  }
