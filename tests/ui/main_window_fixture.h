// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

#include "data/exceptions.h"
#include "data/hooks.h"
#include "support/locale_guard.h"
#include "ui/window/unit1.h"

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
  explicit MainWindowFixture(const QString& connectionString, const char* locale = "C.UTF-8")
      : locale_(locale) {
    qputenv("USERDESK_CONNECTION_STRING", connectionString.toUtf8());
    data::setLoginPrompt([](const QString&, const QString&) {
      return data::LoginCredentials{"root", {}};
    });
    data::setErrorReporter([this](const std::exception_ptr& error, QObject*) {
      try {
        std::rethrow_exception(error);
      } catch (const data::Exception& e) {
        errors.append(QString::fromUtf8(e.message()));
      }
    });
    window = std::make_unique<ui::TForm1>();
  }

  ~MainWindowFixture() {
    window.reset();
    data::setLoginPrompt({});
    data::setErrorReporter({});
    qunsetenv("USERDESK_CONNECTION_STRING");
  }

  MainWindowFixture(const MainWindowFixture&) = delete;
  MainWindowFixture& operator=(const MainWindowFixture&) = delete;

  // First of the members: the window is made and destroyed in the fixture's locale.
 private:
  LocaleGuard locale_;

 public:
  QStringList errors;
  std::unique_ptr<ui::TForm1> window;
};

}  // namespace userdesk::test
