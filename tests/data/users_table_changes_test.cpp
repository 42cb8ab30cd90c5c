// SPDX-License-Identifier: MIT
#include "data/db_errors.h"
#include "data/mysql/column.h"
#include "data/mysql/connection.h"
#include "data/mysql/recordset.h"
#include "users_table_fixture.h"

namespace userdesk::data {

// What the table does when the server's side changes under it: rights taken away after a
// write, columns reordered, dropped or retyped by another client.

namespace {

class UsersTableChangesTest : public UsersTableTest {
 protected:
  UsersTableChangesTest() : UsersTableTest("userdesk_table_changes") {}

  std::string scalar(const std::string& sql) { return db.sql().scalar(sql).value_or("NULL"); }
};

TEST_F(UsersTableChangesTest, PostThatCannotBeReadBackIsStillAPost) {
  seedUsers();
  test::SqlClient admin("");
  const std::string user = "'desk_blind'@'localhost'";
  admin.exec("DROP USER IF EXISTS " + user);
  admin.exec("CREATE USER " + user);
  admin.exec("GRANT SELECT, INSERT, UPDATE ON " + db.name() + ".users TO " + user);
  answers = {{true, QStringLiteral("desk_blind"), QString()}};
  load();
  ASSERT_TRUE(table.isActive());
  // Reading whole rows is no longer allowed; finding and writing them still is.
  admin.exec("REVOKE SELECT ON " + db.name() + ".users FROM " + user);
  admin.exec("GRANT SELECT (id, name) ON " + db.name() + ".users TO " + user);

  table.append();
  number->setAsText("A9");
  name->setAsText("新人");
  EXPECT_EQ(
      errorOf([&] { table.post(); }).rfind("The row was stored but could not be read back", 0), 0u);
  EXPECT_EQ(table.state(), DataSetState::Browse);
  EXPECT_EQ(table.recordCount(), 4);
  // The key the INSERT itself reported (whatever its step: a cluster does not count by one).
  const std::string added = scalar("SELECT id FROM users WHERE number = 'A9'");
  EXPECT_EQ(id->asText().toStdString(), added);
  EXPECT_EQ(name->asText(), "新人");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM users"), "4");

  table.edit();
  name->setAsText("舊人");
  EXPECT_FALSE(errorOf([&] { table.post(); }).empty());
  EXPECT_EQ(table.state(), DataSetState::Browse);
  EXPECT_EQ(name->asText(), "舊人");
  EXPECT_EQ(scalar("SELECT name FROM users WHERE id = " + added), "舊人");
  admin.exec("DROP USER " + user);
}

TEST_F(UsersTableChangesTest, RefreshFindsColumnsByName) {
  seedUsers();
  load();
  db.sql().exec("ALTER TABLE users MODIFY name VARCHAR(13) AFTER control, ADD extra INT FIRST");
  table.refresh();
  EXPECT_EQ(name->asText(), "王小明");
  EXPECT_EQ(password->asText(), "pw1");
  EXPECT_EQ(control->asText(), "1");
  table.edit();
  name->setAsText("王大明");
  table.post();
  EXPECT_EQ(scalar("SELECT name FROM users WHERE id = 1"), "王大明");
  EXPECT_EQ(scalar("SELECT password FROM users WHERE id = 1"), "pw1");
}

TEST_F(UsersTableChangesTest, RefreshAfterABoundColumnWentOrChangedTypeFailsAndKeepsTheRows) {
  seedUsers();
  load();
  table.next();
  db.sql().exec("ALTER TABLE users DROP COLUMN password");
  EXPECT_EQ(errorOf([&] { table.refresh(); }), "ADOTable1: Field '密碼' not found");
  EXPECT_TRUE(table.isActive());
  EXPECT_EQ(table.recNo(), 2);
  EXPECT_EQ(password->asText(), "pw2");

  db.sql().exec("ALTER TABLE users ADD password VARCHAR(31), MODIFY languages BIGINT");
  EXPECT_EQ(errorOf([&] { table.refresh(); }),
            "ADOTable1: Type mismatch for field 'languages', expecting: Integer actual: LargeInt");
  EXPECT_EQ(table.recordCount(), 3);
  EXPECT_EQ(password->asText(), "pw2");
  EXPECT_EQ(languages->asText(), "0");
}

TEST_F(UsersTableChangesTest, ColumnOfATypeThatCannotBeClassifiedIsLeftOut) {
  // The server here has no such type (a MySQL JSON column is one), so its description is
  // made from the real column's.
  seedUsers();
  load();
  std::vector<mysql::Column> columns =
      mysql::Recordset::openTable(connection.handle(), "users").columns();
  EXPECT_EQ(table.matchColumns(columns), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  columns[2].type = mysql::ColumnType::Unknown;
  EXPECT_EQ(errorOf([&] { table.matchColumns(columns); }), "ADOTable1: Field '姓名' not found");
}

}  // namespace

}  // namespace userdesk::data
