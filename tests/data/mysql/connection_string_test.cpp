// SPDX-License-Identifier: MIT
#include "data/mysql/connection_string.h"

#include <gtest/gtest.h>

#include "data/mysql/error.h"

namespace userdesk::mysql {
namespace {

// Checks how ConnectionString splits key=value text, without a server. Tables of cases cover the
// two ways to read a value: parse, which takes in the whole string before a lookup, and
// firstValue, which stops at the first match. The remaining tests cover quoting, malformed input,
// what error messages may reveal, and very long input.
struct Case {
  const char* name;
  const char* text;
  const char* key;
  // An empty string means the key is present with an empty value; nullopt means the key is absent.
  // The comparison keeps the two apart.
  std::optional<std::string> expected;
};

TEST(ConnectionStringTest, ReadsValuesAsSuchStringsAreWritten) {
  const Case cases[] = {
      {"plain", "Provider=MySqlProv.3.0;Data Source=test", "Data Source", "test"},
      {"key in other case", "DATA SOURCE=test", "data source", "test"},
      {"blanks around key and value", "  User ID  =  root  ;", "User ID", "root"},
      {"two double quotes are empty", "Password=\"\";User ID=root", "Password", ""},
      {"double-quoted value keeps ;", "Password=\"a;b\";User ID=root", "Password", "a;b"},
      {"single-quoted value keeps ;", "Password='a;b'", "Password", "a;b"},
      {"doubled quote inside quotes", "Password=\"a\"\"b\"", "Password", "a\"b"},
      {"other quote inside quotes", "Password=\"it's\"", "Password", "it's"},
      {"blanks inside quotes kept", "Password=\" x \"", "Password", " x "},
      {"last of two wins", "User ID=a;User ID=b", "User ID", "b"},
      {"empty value", "Extended Properties=;X=1", "Extended Properties", ""},
      {"missing key", "Provider=MySqlProv.3.0", "Location", std::nullopt},
      {"trailing and double ;", "A=1;;B=2;", "B", "2"},
      {"= inside a value", "Password=a=b", "Password", "a=b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConnectionString::parse(c.text).value(c.key), c.expected);
  }
}

// For "User ID=a;User ID=b" this gives a, where parse gives b. Stopping early also means that
// malformed text after the match raises no error.
TEST(ConnectionStringTest, FirstValueStopsAtTheFirstOccurrence) {
  const Case cases[] = {
      {"first of two", "User ID=a;User ID=b", "user id", "a"},
      {"quoted", "Password=\"\";User ID=\"a;b\";X=1", "User ID", "a;b"},
      {"malformed text after it", "User ID=kim;garbage", "User ID", "kim"},
      {"missing key", "Data Source=test", "User ID", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConnectionString::firstValue(c.text, c.key), c.expected);
  }
  // Text before the wanted key is still read, so a malformed part there throws.
  EXPECT_THROW(ConnectionString::firstValue("garbage;User ID=kim", "User ID"), Error);
}

// A semicolon inside quotes does not end the value, so the inner "Location=evil" stays part of the
// text and does not replace the real Location.
TEST(ConnectionStringTest, QuotedValueCannotAddKeys) {
  const auto keys = ConnectionString::parse(
      "User ID=\"root;Data Source=mysql\";Data Source=test;Location='/x;Location=evil'");
  EXPECT_EQ(keys.value("User ID"), "root;Data Source=mysql");
  EXPECT_EQ(keys.value("Data Source"), "test");
  EXPECT_EQ(keys.value("Location"), "/x;Location=evil");
}

// The four texts are an unclosed quote, a part without =, an empty key, and text after a closing
// quote.
TEST(ConnectionStringTest, RejectsMalformedStrings) {
  for (const char* text : {"Password=\"open", "User ID=root;garbage", "=value", "A=\"x\"y"}) {
    SCOPED_TRACE(text);
    try {
      ConnectionString::parse(text);
      // Reached only if parse returns without throwing; it records the failure and the loop goes
      // on to the next text.
      ADD_FAILURE() << "parsed";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::Usage);
      EXPECT_FALSE(std::string(error.what()).empty());
    }
  }
}

TEST(ConnectionStringTest, ErrorsNeverQuoteAValue) {
  // A badly quoted password: its pieces must not appear in the message.
  for (const char* text : {"Password=pa;ssw0rd-secret;User ID=root", "Password=\"pa;ssw0rd-secret",
                           "Password=\"pa\"ssw0rd-secret", "Password=pa\"s;sw0rd-secret\""}) {
    SCOPED_TRACE(text);
    try {
      ConnectionString::parse(text);
      ADD_FAILURE() << "parsed";
    } catch (const Error& error) {
      // Searches for "sw0rd" rather than "ssw0rd" because the last text has a semicolon between
      // the two s letters; the shorter piece occurs in all four.
      EXPECT_EQ(std::string(error.what()).find("sw0rd"), std::string::npos) << error.what();
    }
  }
}

TEST(ConnectionStringTest, LongStringsParse) {
  // 1 << 20 is 1048576 semicolons: empty parts are skipped without an error, however many there
  // are.
  EXPECT_EQ(ConnectionString::parse(std::string(1 << 20, ';')).value("A"), std::nullopt);
  std::string many;
  for (int i = 0; i < 100000; ++i)
    many += "Key" + std::to_string(i) + "=" + std::to_string(i) + ";";
  const ConnectionString keys = ConnectionString::parse(many);
  // Looks up the first and the last of the 100000 keys, each in a different case from the one
  // written.
  EXPECT_EQ(keys.value("key0"), "0");
  EXPECT_EQ(keys.value("KEY99999"), "99999");
}

}  // namespace
}  // namespace userdesk::mysql
