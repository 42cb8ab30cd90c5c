// SPDX-License-Identifier: MIT
#include "data/db_errors.h"
#include "data/field_data_link.h"
#include "users_table_fixture.h"

namespace userdesk::data {

namespace {

// Gives each test freshly seeded rows and an open table standing on the first one.
class FieldTest : public UsersTableTest {
 protected:
  FieldTest() : UsersTableTest("userdesk_field") {
    seedUsers();
    load();
  }
};

TEST_F(FieldTest, ReadsTextsOfIntegersStringsAndNulls) {
  table.last();
  EXPECT_EQ(number->asText(), "A3");
  // The last seeded row has NULL in these four columns. A null reads as empty text, so isNull() is
  // needed to tell the two apart.
  for (TField* field : {name, password, languages, control}) {
    EXPECT_TRUE(field->isNull());
    EXPECT_EQ(field->asText(), "");
  }
  EXPECT_EQ(id->asText(), "3");
  // The smallest and largest 32-bit values, to show that neither end is lost on the way to text.
  db.sql().exec("UPDATE users SET languages = -2147483648, control = 2147483647 WHERE id = 2");
  table.refresh();
  table.setRecNo(2);
  EXPECT_EQ(languages->asText(), "-2147483648");
  EXPECT_EQ(control->asText(), "2147483647");
  EXPECT_EQ(number->displayName(), "使用者帳號");
  EXPECT_EQ(languages->displayName(), "languages");
  EXPECT_EQ(languages->alignment(), Qt::AlignRight);
  EXPECT_EQ(name->alignment(), Qt::AlignLeft);
  EXPECT_TRUE(languages->isValidChar('+') && languages->isValidChar('7'));
  // isValidChar filters single keystrokes and is stricter than setAsText, which accepts leading
  // blanks as in "   42".
  EXPECT_FALSE(languages->isValidChar('x') || languages->isValidChar(' '));
}

TEST_F(FieldTest, IntegerTextRules) {
  struct Case {
    const char* text;
    std::optional<const char*> stored;  // nullopt: null; "!": refused
  };
  // Leading blanks, one sign and leading zeros are accepted, but nothing may follow the digits.
  // Values one beyond the 32-bit range are refused, not wrapped, and empty text means null.
  const Case cases[] = {
      {"0", "0"},
      {"1", "1"},
      {"+5", "5"},
      {"-12", "-12"},
      {"   42", "42"},
      {"007", "7"},
      {"2147483647", "2147483647"},
      {"-2147483648", "-2147483648"},
      {"", std::nullopt},
      {"2147483648", "!"},
      {"-2147483649", "!"},
      {"42 ", "!"},
      {"4 2", "!"},
      {"1.0", "!"},
      {"abc", "!"},
      {"+", "!"},
      {"--1", "!"},
      {"+-1", "!"},
      {"0x10", "!"},
  };
  table.edit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A known value before each case: a refused text has to leave this 9, an accepted one has to
    // replace it.
    languages->setAsText("9");
    if (c.stored && std::string(*c.stored) == "!") {
      EXPECT_EQ(errorOf([&] { languages->setAsText(c.text); }),
                std::string("'") + c.text + "' is not a valid integer value for field 'languages'");
      EXPECT_EQ(languages->asText(), "9");  // keeps its previous value
    } else {
      languages->setAsText(c.text);
      EXPECT_EQ(languages->isNull(), !c.stored);
      EXPECT_EQ(languages->asText(), c.stored ? *c.stored : "");
    }
  }
  // The message uses the display name, which for this field is a label and for languages is the
  // column name.
  EXPECT_EQ(errorOf([&] { control->setAsText("x"); }),
            "'x' is not a valid integer value for field '控制項'");
}

// Size counts characters, as the server's VARCHAR does: whatever their bytes, 13 of them fit.
TEST_F(FieldTest, TextIsCutToSizeCharactersNeverInsideACharacter) {
  table.edit();
  struct Case {
    const char* text;
    const char* kept;
  };
  // In the third case the letter and the four-byte emoji count as one character each, leaving room
  // for 11 of the 12 Chinese ones.
  const Case cases[] = {
      {"12345678901234567890", "1234567890123"},
      {"王小明王小明王小明王小明王小明", "王小明王小明王小明王小明王"},
      {"a\xF0\x9F\x98\x80王小明王小明王小明王小明", "a\xF0\x9F\x98\x80王小明王小明王小明王小"},
      {"王小明", "王小明"},
      {"", ""},
  };
  for (const Case& c : cases) {
    name->setAsText(c.text);
    EXPECT_EQ(name->asText(), c.kept) << c.text;
  }
  // The last case set an empty text, which in a text field is a value and not null, unlike in an
  // integer field.
  EXPECT_FALSE(name->isNull());
  name->setAsText("王小明王小明王小明王小明王小明");
  table.post();
  EXPECT_EQ(stored()[0][2], "王小明王小明王小明王小明王");
  EXPECT_EQ(stored()[0][1], "A1");
}

// Reading never cuts: a column wider than the field's size shows its whole value.
TEST_F(FieldTest, LongStoredValueIsReadWhole) {
  db.sql().exec("ALTER TABLE users MODIFY name VARCHAR(40)");
  db.sql().exec("UPDATE users SET name = '測試測試測試測試測試測試測試測試' WHERE id = 1");
  db.sql().exec("UPDATE users SET name = '歐陽小明明' WHERE id = 2");  // 5 characters, 15 bytes
  // Opened again so that the widened column and the new values are read.
  table.close();
  table.open();
  EXPECT_EQ(name->asText(), "測試測試測試測試測試測試測試測試");
  table.next();
  EXPECT_EQ(name->asText(), "歐陽小明明");
}

TEST_F(FieldTest, SettingOutsideEditOrInsertIsRefused) {
  EXPECT_EQ(errorOf([&] { name->setAsText("x"); }),
            "ADOTable1: Dataset not in edit or insert mode");
  EXPECT_EQ(errorOf([&] { name->clear(); }), "ADOTable1: Dataset not in edit or insert mode");
  table.close();
  EXPECT_EQ(errorOf([&] { name->setAsText("x"); }),
            "ADOTable1: Dataset not in edit or insert mode");
}

// Two ways to the same result: clear() on a text field and empty text on an integer field both
// store NULL.
TEST_F(FieldTest, ClearingSetsNull) {
  table.edit();
  name->clear();
  languages->setAsText("");
  table.post();
  EXPECT_EQ(stored()[0], (test::SqlRow{"1", "A1", {}, "pw1", {}, "1"}));
}

TEST_F(FieldTest, ValueTheCodePageCannotShowIsNeverWrittenBack) {
  // Must be in force before the refresh, which reads the rows again under the ASCII character set.
  const test::LocaleGuard ascii("C");
  table.refresh();
  // One question mark for each character that cannot be shown. Writing this text back would
  // destroy the stored name.
  EXPECT_EQ(name->asText(), "???");
  EXPECT_EQ(number->displayName(), "使用者帳號");  // the label was set as bytes: unchanged
  EXPECT_FALSE(name->isRepresentable());
  EXPECT_TRUE(number->isRepresentable());

  const std::string refused =
      "Field '姓名' holds characters that the character set ANSI_X3.4-1968 cannot show; it "
      "cannot be changed here";
  struct : FieldControl {
    void showField() override {}
    void writeField() override {}
  } control;
  FieldDataLink nameLink(control);
  nameLink.setDataSource(&source);
  nameLink.setFieldName(QStringLiteral("name"));
  EXPECT_EQ(errorOf([&] { nameLink.edit(); }), refused);  // before any input is taken
  EXPECT_EQ(table.state(), DataSetState::Browse);

  // The row itself may be edited; the refusal belongs to the single field, for clearing as much as
  // for setting.
  table.edit();
  EXPECT_EQ(errorOf([&] { name->setAsText("???x"); }), refused);
  EXPECT_EQ(errorOf([&] { name->clear(); }), refused);
  EXPECT_FALSE(table.isModified());
  number->setAsText("B1");  // the row's other fields stay editable
  table.post();
  table.next();  // a name the code page holds is edited as before
  table.edit();
  name->setAsText("Bobby");
  table.post();
  table.append();  // so is a new row's
  name->setAsText("Eve");
  table.post();

  const std::vector<test::SqlRow> rows = stored();
  // Stops here if a row is missing, since rows[3] is read below.
  ASSERT_EQ(rows.size(), 4u);
  // B1 was stored while the name that could not be shown kept its original characters.
  EXPECT_EQ(rows[0], (test::SqlRow{"1", "B1", "王小明", "pw1", "1", "1"}));
  EXPECT_EQ(rows[1][2], "Bobby");
  EXPECT_EQ(rows[3][2], "Eve");
}

}  // namespace

}  // namespace userdesk::data
