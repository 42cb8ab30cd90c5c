// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>

namespace userdesk::test {

// The application object of widget tests. Every handler must report its own errors: Qt's event
// delivery does not unwind an exception safely, so one that reaches here ends the test program.
class ReportingApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      qFatal("An error escaped the handling of event type %d by %s", int(event->type()),
             receiver->metaObject()->className());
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
