// SPDX-License-Identifier: MIT
#include "data/db_errors.h"
#include "support/users_schema.h"
#include "users_table_fixture.h"

namespace userdesk::data {

namespace {

class UsersTableOpenTest : public UsersTableTest {
 protected:
  UsersTableOpenTest() : UsersTableTest("userdesk_table_open") {}
};

TEST_F(UsersTableOpenTest, LoadingLogsInOnceAndOpensOnTheFirstRow) {
  seedUsers();
  load();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].component, "ADOConnection1");
  EXPECT_EQ(prompts[0].connectionString, connection.connectionString());
  EXPECT_TRUE(reported.empty());
  EXPECT_TRUE(connection.isConnected());
  EXPECT_EQ(table.state(), DataSetState::Browse);
  EXPECT_TRUE(table.bof());
  EXPECT_FALSE(table.eof());
  EXPECT_EQ(table.recordCount(), 3);
  EXPECT_EQ(table.recNo(), 1);
  EXPECT_EQ(number->asText(), "A1");
  EXPECT_EQ(name->asText(), "王小明");
  EXPECT_EQ(languages->asText(), "1");
}

TEST_F(UsersTableOpenTest, EmptyPasswordIsPassedAsEmpty) {
  answers = {{true, QStringLiteral("root"), QString()}};
  load();
  EXPECT_TRUE(reported.empty());
  EXPECT_TRUE(table.isActive());
  EXPECT_TRUE(table.bof() && table.eof());
  EXPECT_EQ(table.recNo(), -1);
}

TEST_F(UsersTableOpenTest, WrongPasswordThenRightOneReportsOnceAndOpens) {
  seedUsers();
  answers = {{true, QStringLiteral("root"), QStringLiteral("wrong")},
             {true, QStringLiteral("root"), QString()}};
  load();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].sender, &connection);
  EXPECT_TRUE(reported[0].message.startsWith("Access denied for user 'root'"))
      << reported[0].message.toStdString();
  EXPECT_EQ(prompts.size(), 2u);  // the table's open asked again
  EXPECT_TRUE(table.isActive());
  EXPECT_EQ(table.recordCount(), 3);
}

TEST_F(UsersTableOpenTest, CancelTwiceLeavesTheTableClosed) {
  answers = {{false, {}, {}}, {false, {}, {}}};
  load();
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0].sender, &connection);
  EXPECT_EQ(reported[1].sender, &table);
  for (const Report& report : reported)
    EXPECT_EQ(report.message, "The connection attempt was cancelled");
  EXPECT_FALSE(connection.isConnected());
  EXPECT_EQ(table.state(), DataSetState::Inactive);
  EXPECT_TRUE(number->asText().isEmpty());
  EXPECT_EQ(errorOf([&] { table.next(); }),
            "ADOTable1: Cannot perform this operation on a closed dataset");
}

TEST_F(UsersTableOpenTest, LoginPromptOffUsesTheStringsCredentials) {
  connection.setLoginPrompt(false);
  load();
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(table.isActive());
}

struct OpenCase {
  const char* name;
  const char* alteration;  // run on the users table before opening
  const char* message;     // "" when the table opens
};

TEST_F(UsersTableOpenTest, ColumnsAreCheckedAgainstTheFields) {
  const OpenCase cases[] = {
      {"missing number column", "ALTER TABLE users DROP COLUMN number",
       "ADOTable1: Field '使用者帳號' not found"},
      {"languages as BIGINT", "ALTER TABLE users MODIFY languages BIGINT",
       "ADOTable1: Type mismatch for field 'languages', expecting: Integer actual: LargeInt"},
      {"control as FLOAT", "ALTER TABLE users MODIFY control FLOAT",
       "ADOTable1: Type mismatch for field '控制項', expecting: Integer actual: Float"},
      {"number as TEXT", "ALTER TABLE users MODIFY number TEXT",
       "ADOTable1: Type mismatch for field '使用者帳號', expecting: String actual: Memo"},
      {"name as CHAR(10)", "ALTER TABLE users MODIFY name CHAR(10)",
       "ADOTable1: Size mismatch for field '姓名', expecting: 13 actual: 10"},
      {"name as CHAR(13)", "ALTER TABLE users MODIFY name CHAR(13)", ""},
      {"name as VARCHAR(10)", "ALTER TABLE users MODIFY name VARCHAR(10)", ""},
      {"languages as TINYINT UNSIGNED", "ALTER TABLE users MODIFY languages TINYINT UNSIGNED", ""},
      {"control as DECIMAL(9,0)", "ALTER TABLE users MODIFY control DECIMAL(9,0)", ""},
      {"control as DECIMAL(10,0)", "ALTER TABLE users MODIFY control DECIMAL(10,0)",
       "ADOTable1: Type mismatch for field '控制項', expecting: Integer actual: BCD"},
      {"extra columns", "ALTER TABLE users ADD extra1 DATE, ADD extra2 BLOB", ""},
      {"column names in capitals", "ALTER TABLE users CHANGE number NUMBER VARCHAR(31)", ""},
      {"no table at all", "DROP TABLE users", "Table 'userdesk_table_open.users' doesn't exist"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    db.sql().exec("DROP TABLE IF EXISTS users");
    db.sql().exec(test::usersTableDdl());
    db.sql().exec("INSERT INTO users (number, name) VALUES ('A1', 'x')");
    db.sql().exec(c.alteration);
    table.close();
    EXPECT_EQ(errorOf([&] { table.open(); }), *c.message ? c.message : "(no error)");
    EXPECT_EQ(table.isActive(), !*c.message);
    if (table.isActive())
      EXPECT_EQ(number->asText(), "A1");
    else
      EXPECT_EQ(number->columnIndex(), -1);
  }
}

TEST_F(UsersTableOpenTest, FailedOpenAtLoadIsReportedAndLoadingGoesOn) {
  db.sql().exec("ALTER TABLE users DROP COLUMN number");
  load();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].sender, &table);
  EXPECT_EQ(reported[0].message, "ADOTable1: Field '使用者帳號' not found");
  EXPECT_TRUE(connection.isConnected());
  EXPECT_FALSE(table.isActive());
}

TEST_F(UsersTableOpenTest, DestroyingTheFirstFieldClosesWithoutWriting) {
  seedUsers();
  load();
  table.edit();
  name->setAsText("unsaved");
  fields.front().reset();  // as the window's teardown does
  EXPECT_FALSE(table.isActive());
  EXPECT_EQ(stored()[0][2], "王小明");
}

}  // namespace

}  // namespace userdesk::data
