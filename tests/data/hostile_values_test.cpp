// SPDX-License-Identifier: MIT
#include "users_table_fixture.h"

namespace userdesk::data {

namespace {

using namespace std::string_literals;

// Values an attacker or a careless paste would try, typed into each kind of field, posted to the
// real server and read back by a second client: each is stored exactly or refused with a message.
class HostileValuesTest : public UsersTableTest {
 protected:
  HostileValuesTest() : UsersTableTest("userdesk_hostile_values") {
    seedUsers();
    load();
  }

  TField* fieldNamed(const std::string& column) {
    for (TField* field : {number, name, password, languages})
      if (field->fieldName().toStdString() == column) return field;
    throw std::logic_error("no field " + column);
  }

  // The column as the server holds it for row 1.
  test::SqlValue storedColumn(const char* column) {
    return db.sql().scalar("SELECT `"s + column + "` FROM users WHERE id = 1");
  }
};

struct HostileCase {
  const char* label;
  const char* field;                  // number, name, password or languages
  std::string typed;                  // the text given to the field
  std::optional<std::string> stored;  // what the server holds after the post; nullopt: NULL
  std::string error;                  // non-empty: the field refuses the text with this message
};

const HostileCase kCases[] = {
    {"single quote", "number", "O'Brien'--", "O'Brien'--", ""},
    {"double quote", "name", "\"x\" OR \"1\"", "\"x\" OR \"1\"", ""},
    {"backslashes", "password", "a\\b\\\\c\\", "a\\b\\\\c\\", ""},
    {"escaped quote", "number", "\\' OR 1=1 -- ", "\\' OR 1=1 -- ", ""},
    {"statement in a value", "number", "x'); DROP TABLE users; --", "x'); DROP TABLE users; --",
     ""},
    {"LIKE wildcards", "name", "%_%", "%_%", ""},
    {"only a percent sign", "password", "%", "%", ""},
    {"NUL byte inside", "password", "a\0b"s, "a\0b"s, ""},
    {"NUL byte alone", "name", "\0"s, "\0"s, ""},
    {"tab, newlines, escape, delete", "number", "a\tb\r\nc\x1b\x7f", "a\tb\r\nc\x1b\x7f", ""},
    {"backspace and bell", "name", "\b\a", "\b\a", ""},
    {"4-byte UTF-8", "name", "\xF0\x9F\x98\x80\xF0\xA0\x80\x80", "\xF0\x9F\x98\x80\xF0\xA0\x80\x80",
     ""},
    {"31 characters of 4 bytes", "number",
     [] {
       std::string s;
       for (int i = 0; i < 31; ++i) s += "\xF0\x9F\x98\x80";
       return s;
     }(),
     [] {
       std::string s;
       for (int i = 0; i < 31; ++i) s += "\xF0\x9F\x98\x80";
       return s;
     }(),
     ""},
    {"over-long text is cut to the field's size in characters", "name", "12345678901234567890",
     "1234567890123", ""},
    {"over-long 4-byte text is cut at a whole character", "name",
     "\xF0\x9F\x98\x80"
     "234567890123\xF0\x9F\x98\x80",
     "\xF0\x9F\x98\x80"
     "234567890123",
     ""},
    {"surrounding blanks in text are kept", "number", " 12 ", " 12 ", ""},
    {"empty text is an empty string, not null", "name", "", "", ""},
    {"largest integer", "languages", "2147483647", "2147483647", ""},
    {"smallest integer", "languages", "-2147483648", "-2147483648", ""},
    {"one beyond the largest", "languages", "2147483648", "9",
     "'2147483648' is not a valid integer value for field 'languages'"},
    {"one beyond the smallest", "languages", "-2147483649", "9",
     "'-2147483649' is not a valid integer value for field 'languages'"},
    {"far beyond 64 bits", "languages", "99999999999999999999999", "9",
     "'99999999999999999999999' is not a valid integer value for field 'languages'"},
    {"minus zero", "languages", "-0", "0", ""},
    {"blanks around an integer", "languages", " 12 ", "9",
     "' 12 ' is not a valid integer value for field 'languages'"},
    {"exponent", "languages", "1e3", "9",
     "'1e3' is not a valid integer value for field 'languages'"},
    {"hexadecimal", "languages", "0x10", "9",
     "'0x10' is not a valid integer value for field 'languages'"},
    {"quote in an integer", "languages", "1' OR '1'='1", "9",
     "'1' OR '1'='1' is not a valid integer value for field 'languages'"},
    {"NUL in an integer", "languages",
     "1\0"s
     "2",
     "9",
     "'1\0"s
     "2' is not a valid integer value for field 'languages'"},
    {"empty integer is null", "languages", "", std::nullopt, ""},
};

TEST_F(HostileValuesTest, EachValueIsStoredExactlyOrRefusedWithAMessage) {
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.label);
    TField* field = fieldNamed(c.field);
    table.edit();
    field->setAsText("9");
    const Text typed(c.typed.data(), static_cast<qsizetype>(c.typed.size()));
    if (c.error.empty()) {
      field->setAsText(typed);
    } else {
      EXPECT_EQ(errorOf([&] { field->setAsText(typed); }), c.error);
    }
    table.post();
    ASSERT_EQ(table.state(), DataSetState::Browse);
    EXPECT_EQ(storedColumn(c.field), c.stored);
    // The row as the program reads it again shows exactly what the server holds.
    table.refresh();
    table.first();
    const std::string shown = field->asText().toStdString();
    EXPECT_EQ(shown, c.stored.value_or(""));
    EXPECT_EQ(field->isNull(), !c.stored.has_value());
    // The rest of the row is untouched, whatever the value held.
    EXPECT_EQ(stored()[1], (test::SqlRow{"2", "A2", "Bob", "pw2", "0", "0"}));
  }
  EXPECT_EQ(db.sql().scalar("SELECT COUNT(*) FROM users"), "3");
}

// Another client's text that is not valid UTF-8 reaches the server as substitutes (it keeps no
// invalid UTF-8 in a utf8mb4 column); the row is shown and an edit of another field keeps it.
TEST_F(HostileValuesTest, InvalidUtf8FromAnotherClientIsShownAndSurvivesAnEditOfTheRow) {
  db.sql().exec("SET SESSION sql_mode = ''");
  db.sql().exec("SET NAMES binary");
  db.sql().exec("UPDATE users SET name = x'41FF42C328E2' WHERE id = 1");
  db.sql().exec("SET NAMES utf8mb4");
  const test::SqlValue before = storedColumn("name");
  ASSERT_TRUE(before.has_value());
  table.refresh();
  table.first();
  EXPECT_EQ(name->asText().toStdString(), *before);
  table.edit();
  number->setAsText("B1");
  table.post();
  EXPECT_EQ(storedColumn("name"), before);
  EXPECT_EQ(storedColumn("number"), "B1");
}

}  // namespace

}  // namespace userdesk::data
