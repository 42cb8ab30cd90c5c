// SPDX-License-Identifier: MIT
#include "data/configuration.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/ado_connection.h"
#include "data/hooks.h"
#include "support/locale_guard.h"

namespace userdesk::data {

namespace {

// Tests where the connection string comes from and which mistakes in a file are refused. The
// parsing tests pass contents straight to connectionStringOfFile(), with kFile as the name that
// messages quote. The source tests call configuredConnectionString() against a temporary folder
// tree: the environment variable wins, then the user's file, then the system-wide folders in
// order, then the stored value. Guards point the process's environment into that tree and put it
// back afterwards. The last test follows a bad file through a connection to the login and error
// hooks.
const QString kFile = QStringLiteral("/etc/xdg/userdesk/userdesk.conf");
const QString kStored = QStringLiteral("Provider=MySqlProv.3.0;Location=stored");

// Sets an environment variable for a scope (unset when value is none) and puts back the old one.
class EnvironmentGuard {
 public:
  // An unset variable and an empty one both read as empty through qgetenv, so whether it is set is
  // asked first. The old value has to be saved before set() overwrites it.
  EnvironmentGuard(const char* name, std::optional<QByteArray> value)
      : name_(name),
        previous_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                  : std::nullopt) {
    set(value);
  }
  ~EnvironmentGuard() { set(previous_); }
  // A copy would put the old value back a second time, possibly while the first guard's scope
  // still runs.
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

 private:
  void set(const std::optional<QByteArray>& value) {
    if (value)
      qputenv(name_, *value);
    else
      qunsetenv(name_);
  }
  const char* name_;
  std::optional<QByteArray> previous_;
};

std::string messageOf(const std::exception_ptr& error) {
  try {
    // Never returns, so the function ends in the handler; an error that is not an Exception goes
    // on to the caller.
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.message().toStdString();
  }
}

TEST(ConfigurationFile, ReadsTheValueExactlyAsWritten) {
  const test::LocaleGuard utf8;
  ASSERT_TRUE(utf8.ok());
  struct Case {
    const char* name;
    QByteArray contents;
    std::optional<QString> expected;
  };
  // Holds quotes, semicolons and further equals signs; the unquoted and the escaped spelling must
  // both give exactly this.
  const QString full = QStringLiteral(
      "Provider=MySqlProv.3.0;Data Source=test;Integrated Security=\"\";Password=\"\";"
      "User ID=clerk;Location=db.example.org:3306;Extended Properties=\"TLS=Required\"");
  // The first equals sign splits key from value, so Location=x;User ID=y survives whole, while the
  // blanks around key and value and the CR are dropped. Inside quotes, two backslashes in the file
  // come back as one.
  const Case cases[] = {
      {"unquoted runs to the end of the line, ; and quotes included",
       "ConnectionString=" + full.toUtf8() + "\n", full},
      {"quoted with escaped quotes",
       "ConnectionString=\"Provider=MySqlProv.3.0;Data Source=test;Integrated Security=\\\"\\\";"
       "Password=\\\"\\\";User ID=clerk;Location=db.example.org:3306;"
       "Extended Properties=\\\"TLS=Required\\\"\"\n",
       full},
      {"escaped backslash", "ConnectionString=\"Location=a\\\\b\"",
       QStringLiteral("Location=a\\b")},
      {"section, comments, blanks and CRLF",
       "# userdesk\r\n; settings\r\n\r\n[General]\r\n  ConnectionString = Location=x;User ID=y  "
       "\r\n",
       QStringLiteral("Location=x;User ID=y")},
      {"UTF-8 text", "ConnectionString=User ID=\xE7\x8E\x8B", QStringLiteral("User ID=\u738B")},
      {"no setting", "# nothing here\n[General]\n", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(connectionStringOfFile(kFile, c.contents), c.expected) << c.name;
    } catch (const Exception& e) {
      ADD_FAILURE() << c.name << ": " << e.message().toStdString();
    }
  }
}

TEST(ConfigurationFile, RefusesWhatItCannotReadWhole) {
  const test::LocaleGuard utf8;
  ASSERT_TRUE(utf8.ok());
  struct Case {
    const char* name;
    QByteArray contents;
    std::string problem;
  };
  const std::string prefix =
      "The configuration file /etc/xdg/userdesk/userdesk.conf cannot be used: ";
  const Case cases[] = {
      {"a quote before the key", "\n\"ConnectionString=\"Location=x;Password=secret\n",
       "line 2: the only setting is ConnectionString"},
      {"unclosed quote of the value", "ConnectionString=\"Location=x;Password=secret\n",
       "line 1: the quoted value of ConnectionString has no closing quote; a value without "
       "quotes runs to the end of its line"},
      {"text after the closing quote",
       "ConnectionString=\"Location=x;Extended Properties=\"TLS=Required\"\"",
       "line 1: the value of ConnectionString goes on after its closing quote (write \\\" for a "
       "quote inside it)"},
      {"unknown escape", "ConnectionString=\"Location=x\\n\"",
       "line 1: the quoted value of ConnectionString holds a backslash that is neither \\\" nor "
       "\\\\"},
      {"misspelt key", "ConnectString=Location=x", "line 1: the only setting is ConnectionString"},
      {"other section", "[Database]\nConnectionString=Location=x",
       "line 1: the only section is [General]"},
      {"no equals sign", "ConnectionString", "line 1: a setting is written ConnectionString=value"},
      {"set twice", "ConnectionString=Location=a\n#\nConnectionString=Location=b",
       "line 3: ConnectionString is set a second time; line 1 set it first"},
      {"empty value", "ConnectionString=", "line 1: ConnectionString is empty"},
      {"empty quoted value", "ConnectionString=\"  \"", "line 1: ConnectionString is empty"},
      {"not UTF-8", "ConnectionString=User ID=\xA4\xA4", "it is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    try {
      connectionStringOfFile(kFile, c.contents);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const EConfigurationError& e) {
      EXPECT_EQ(e.message().toStdString(), prefix + c.problem) << c.name;
      // Two cases carry Password=secret. A file may hold a real password, so the message may name
      // the key and the line but not repeat the value.
      EXPECT_EQ(e.message().indexOf("secret"), -1) << c.name << ": the message quotes a value";
    }
  }
}

// A home folder with a user's and two system-wide configuration folders, each empty at first.
class ConfigurationSources : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(utf8_.ok());
    ASSERT_TRUE(root_.isValid());
  }

  QString path(const QString& relative) const { return root_.filePath(relative); }

  // Makes the folders on the way and replaces an earlier file, which lets a test rewrite the same
  // one. The data is flushed at the latest when out is destroyed, so the file is complete on
  // return.
  void write(const QString& relative, const QByteArray& contents) {
    const QString file = path(relative);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(contents);
  }

  const test::LocaleGuard utf8_;
  // Declared before the guards, whose initialisers call path(); being destroyed after them, the
  // folder outlives the variables that point into it.
  QTemporaryDir root_;
  EnvironmentGuard home_{"HOME", path(QStringLiteral("home")).toUtf8()};
  EnvironmentGuard configHome_{"XDG_CONFIG_HOME", std::nullopt};
  // Searched in order. The relative entry in the middle must not keep the search from reaching
  // etc.
  EnvironmentGuard configDirs_{
      "XDG_CONFIG_DIRS",
      (path(QStringLiteral("site")) + QStringLiteral(":relative:") + path(QStringLiteral("etc")))
          .toUtf8()};
  EnvironmentGuard variable_{"USERDESK_CONNECTION_STRING", std::nullopt};
};

// Sources are added from the weakest up while earlier files stay in place, so a changed result
// shows one source outranking another.
TEST_F(ConfigurationSources, TakesTheFirstSourceThatSetsIt) {
  EXPECT_EQ(configuredConnectionString(kStored), kStored) << "nothing configured";

  write(QStringLiteral("etc/userdesk/userdesk.conf"), "ConnectionString=Location=etc;a=b\n");
  EXPECT_EQ(configuredConnectionString(kStored), QStringLiteral("Location=etc;a=b"))
      << "the last system-wide folder";

  write(QStringLiteral("site/userdesk/userdesk.conf"), "ConnectionString=Location=site\n");
  EXPECT_EQ(configuredConnectionString(kStored), QStringLiteral("Location=site"))
      << "the first system-wide folder";

  write(QStringLiteral("home/.config/userdesk/userdesk.conf"), "# only a comment\n");
  EXPECT_EQ(configuredConnectionString(kStored), QStringLiteral("Location=site"))
      << "a user's file that sets nothing";

  write(QStringLiteral("home/.config/userdesk/userdesk.conf"), "ConnectionString=Location=home\n");
  EXPECT_EQ(configuredConnectionString(kStored), QStringLiteral("Location=home"))
      << "the user's file under ~/.config";

  {
    // XDG_CONFIG_HOME replaces ~/.config instead of adding to it: the home file still exists, yet
    // the answer is site.
    const EnvironmentGuard configHome("XDG_CONFIG_HOME", path(QStringLiteral("xdg")).toUtf8());
    EXPECT_EQ(configuredConnectionString(kStored), QStringLiteral("Location=site"))
        << "XDG_CONFIG_HOME names a folder without the file";
    write(QStringLiteral("xdg/userdesk/userdesk.conf"), "ConnectionString=Location=xdg\n");
    EXPECT_EQ(configuredConnectionString(kStored), QStringLiteral("Location=xdg"))
        << "the user's file under XDG_CONFIG_HOME";
  }

  {
    // Empty counts as unset, and with the XDG_CONFIG_HOME guard gone the answer is home again.
    const EnvironmentGuard empty("USERDESK_CONNECTION_STRING", QByteArray());
    EXPECT_EQ(configuredConnectionString(kStored), QStringLiteral("Location=home"))
        << "an empty environment variable";
  }
  // The variable holds the bare value without a key, and the quotes in it are kept.
  const EnvironmentGuard variable("USERDESK_CONNECTION_STRING", "Location=env;x=\"y\"");
  EXPECT_EQ(configuredConnectionString(kStored), QStringLiteral("Location=env;x=\"y\""))
      << "the environment variable";
}

TEST_F(ConfigurationSources, AFileThatCannotBeUsedIsAnErrorNotAFallBack) {
  // A good file of lower rank: if the broken one were skipped, Location=etc would come back and no
  // error be raised.
  write(QStringLiteral("etc/userdesk/userdesk.conf"), "ConnectionString=Location=etc\n");
  const QString user = path(QStringLiteral("home/.config/userdesk/userdesk.conf"));
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string problem;
  };
  // The order matters: the second and third cases first clear what the one before left at the same
  // path, as a folder cannot be made where a file stands, nor a link where a folder stands.
  const std::vector<Case> cases = {
      {"unclosed quote",
       [&] {
         write(QStringLiteral("home/.config/userdesk/userdesk.conf"), "ConnectionString=\"x");
       },
       "line 1: the quoted value of ConnectionString has no closing quote"},
      {"a folder in place of the file",
       [&] {
         QFile::remove(user);
         ASSERT_TRUE(QDir().mkpath(user));
       },
       "it is a folder, not a file"},
      {"a link to nowhere",
       [&] {
         QDir(user).removeRecursively();
         // A dangling link must not pass for an absent file, which would be skipped in silence.
         ASSERT_TRUE(QFile::link(path(QStringLiteral("missing")), user));
       },
       "it cannot be read"},
  };
  for (const Case& c : cases) {
    c.make();
    try {
      configuredConnectionString(kStored);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EConfigurationError& e) {
      const std::string message = e.message().toStdString();
      // Searched for rather than compared, since the first case gives just the start of its
      // problem text.
      EXPECT_NE(message.find(user.toStdString() + " cannot be used: " + c.problem),
                std::string::npos)
          << c.name << ": " << message;
    }
  }

  // The environment variable comes first: a broken file behind it is never read.
  const EnvironmentGuard variable("USERDESK_CONNECTION_STRING", "Location=env");
  EXPECT_EQ(configuredConnectionString(kStored), QStringLiteral("Location=env"));
}

TEST_F(ConfigurationSources, TheConnectionFailsEveryAttemptWithTheErrorBeforeAnyLogin) {
  write(QStringLiteral("etc/userdesk/userdesk.conf"), "ConnectionString=\"Location=x\n");
  int logins = 0;
  std::vector<std::string> reported;
  setLoginPrompt([&](const QString&, const QString&) {
    ++logins;
    return std::optional<LoginCredentials>();
  });
  setErrorReporter(
      [&](const std::exception_ptr& error, QObject*) { reported.push_back(messageOf(error)); });
  {
    TADOConnection connection;
    connection.setConnected(true);  // declared: the loaded step opens
    // The failure here goes to the reporter and does not leave loaded(); open() below throws
    // instead and reports nothing, hence one report in all.
    connection.loaded();
    EXPECT_THROW(connection.open(), EConfigurationError) << "the table's second attempt";
  }
  // The hooks hold references to this test's locals, so they are cleared once the connection is
  // gone and before the assertions, one of which can leave the test early.
  setLoginPrompt({});
  setErrorReporter({});
  EXPECT_EQ(logins, 0);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("etc/userdesk/userdesk.conf cannot be used: line 1"),
            std::string::npos)
      << reported[0];
}

}  // namespace

}  // namespace userdesk::data
