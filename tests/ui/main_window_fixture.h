#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <clocale>
#include <exception>
#include <memory>

#include "data/exceptions.h"
#include "data/hooks.h"
#include "ui/unit1.h"

namespace userdesk::test {

// A connection string whose server does not exist: the window loads with its data components
// closed, as after a failed login.
inline const QString kUnreachableConnectionString = QStringLiteral(
    "Provider=MySqlProv.3.0;Data Source=test;User ID=root;Password=\"\";"
    "Location=/nonexistent/userdesk-test.sock");

// Creates the main window as the program does, with the configuration naming connectionString,
// every login answered with user root and an empty password, and reported errors recorded.
class MainWindowFixture {
 public:
  explicit MainWindowFixture(const QString& connectionString, const char* locale = "C.UTF-8") {
    std::setlocale(LC_ALL, locale);
    qputenv("USERDESK_CONNECTION_STRING", connectionString.toUtf8());
    setLoginPrompt([](const QString&, const QString&, QString& user, QString& password) {
      user = QStringLiteral("root");
      password.clear();
      return true;
    });
    setErrorReporter([this](const std::exception_ptr& error, QObject*) {
      try {
        std::rethrow_exception(error);
      } catch (const Exception& e) {
        errors.append(QString::fromUtf8(e.message()));
      }
    });
    window = std::make_unique<TForm1>();
  }

  ~MainWindowFixture() {
    window.reset();
    setLoginPrompt({});
    setErrorReporter({});
    qunsetenv("USERDESK_CONNECTION_STRING");
    std::setlocale(LC_ALL, "C.UTF-8");
  }

  MainWindowFixture(const MainWindowFixture&) = delete;
  MainWindowFixture& operator=(const MainWindowFixture&) = delete;

  QStringList errors;
  std::unique_ptr<TForm1> window;
};

}  // namespace userdesk::test
