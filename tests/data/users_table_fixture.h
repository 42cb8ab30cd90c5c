// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/ado_connection.h"
#include "data/ado_table.h"
#include "data/data_source.h"
#include "data/exceptions.h"
#include "data/field.h"
#include "data/hooks.h"
#include "support/error_of.h"
#include "support/locale_guard.h"
#include "support/sql_client.h"
#include "support/users_schema.h"

namespace userdesk::data {

using test::errorOf;

// The connection, the users table with its six fields and the data source, set up as the main
// window declares them, over a scratch database of the test server.
class UsersTableTest : public ::testing::Test {
 protected:
  explicit UsersTableTest(const std::string& database) : db(database) {
    db.sql().exec(test::usersTableDdl());
    setLoginPrompt([this](const QString& component,
                          const QString& connectionString) -> std::optional<LoginCredentials> {
      prompts.push_back({component, connectionString});
      if (answers.empty()) return LoginCredentials{"root", {}};
      const Answer answer = answers.front();
      answers.erase(answers.begin());
      if (!answer.ok) return std::nullopt;
      return LoginCredentials{toText(answer.user), answer.password};
    });
    setErrorReporter([this](const std::exception_ptr& error, QObject* sender) {
      try {
        std::rethrow_exception(error);
      } catch (const Exception& e) {
        reported.push_back({QString::fromUtf8(e.message()), sender});
      }
    });

    connection.setObjectName(QStringLiteral("ADOConnection1"));
    connection.setConnectionString(QString::fromStdString(db.connectionString()));
    connection.setConnectionTimeout(0);
    connection.setMode(QStringLiteral("cmReadWrite"));
    connection.setProvider(QStringLiteral("MySqlProv.3.0"));
    connection.setConnected(true);

    table.setObjectName(QStringLiteral("ADOTable1"));
    table.setConnection(&connection);
    table.setCursorType(QStringLiteral("ctStatic"));
    table.setTableName(QStringLiteral("users"));
    table.setActive(true);
    id = addField<TIntegerField>("id", "", 0);
    number = addField<TStringField>("number", "使用者帳號", 31);
    name = addField<TStringField>("name", "姓名", 13);
    password = addField<TStringField>("password", "密碼", 31);
    languages = addField<TIntegerField>("languages", "", 0);
    control = addField<TIntegerField>("control", "控制項", 0);

    source.setObjectName(QStringLiteral("DataSource1"));
    source.setDataSet(&table);
  }

  ~UsersTableTest() override {
    setLoginPrompt({});
    setErrorReporter({});
  }

  // The loaded steps in the window's order: the connection, the fields, the table.
  void load() {
    connection.loaded();
    for (auto& field : fields) field->loaded();
    table.loaded();
    source.loaded();
  }

  void seedUsers() {
    db.sql().exec(
        "INSERT INTO users VALUES (1, 'A1', '王小明', 'pw1', 1, 1), (2, 'A2', 'Bob', 'pw2', 0, 0), "
        "(3, 'A3', NULL, NULL, NULL, NULL)");
  }

  // What the server holds, read through a second connection.
  std::vector<test::SqlRow> stored() { return db.sql().rows("SELECT * FROM users ORDER BY id"); }

  struct Answer {
    bool ok;
    QString user;
    QString password;
  };
  struct Prompt {
    QString component;
    QString connectionString;
  };
  struct Report {
    QString message;
    QObject* sender;
  };

  test::LocaleGuard locale;  // the program's text in UTF-8 unless a test picks another
  test::ScratchDatabase db;
  std::vector<Answer> answers;  // login answers in order; when none are left: OK as root
  std::vector<Prompt> prompts;
  std::vector<Report> reported;

  TADOConnection connection;
  TADOTable table;
  std::vector<std::unique_ptr<TField>> fields;
  TField* id = nullptr;
  TField* number = nullptr;
  TField* name = nullptr;
  TField* password = nullptr;
  TField* languages = nullptr;
  TField* control = nullptr;
  TDataSource source;

 private:
  template <class Field>
  TField* addField(const char* column, const char* label, int size) {
    auto field = std::make_unique<Field>();
    field->setObjectName(QStringLiteral("ADOTable1") + QString::fromUtf8(column));
    field->setFieldName(QString::fromUtf8(column));
    field->setDisplayLabel(Text(label));
    if (size) field->setSize(size);
    field->setDataSet(&table);
    fields.push_back(std::move(field));
    return fields.back().get();
  }
};

}  // namespace userdesk::data
