// SPDX-License-Identifier: MIT
#include "app/error_texts.h"
#include "app/code_location.h"
#include "data/exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/locale_guard.h"

namespace userdesk::app {

using namespace data;

namespace {

// Checks, byte for byte, the texts for the error box, the fatal error box and the last-resort
// line, then the lookups that give an error's class name and the module of a code address. The
// text tests run in a fixture that holds a UTF-8 locale, and several walk a table of named cases.
// Table messages pass through bytes(), which hands over an explicit length.
Text bytes(const std::string& s) {
  return Text(s.data(), static_cast<qsizetype>(s.size()));
}

class ErrorTexts : public ::testing::Test {
 protected:
  // A missing locale ends the test here, before its body runs.
  void SetUp() override { ASSERT_TRUE(utf8_.ok()); }

 private:
  test::LocaleGuard utf8_;
};

TEST_F(ErrorTexts, ErrorBoxPeriodRule) {
  // Characters up to and including "." get no period; everything greater gets one.
  for (const char* end :
       {" ", "\t", "\n", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", "."}) {
    const Text message = "Message" + Text(end);
    EXPECT_EQ(errorBoxText(message), message) << "ends in [" << end << "]";
  }
  // '/' is 0x2F, the code right after '.' at 0x2E, so the two lists meet at the boundary. By the
  // same order a question mark still gets a period.
  for (const char* end : {"/", "0", "9", ":", "?", "A", "z", "~", "\x7F"}) {
    const Text message = "Message" + Text(end);
    EXPECT_EQ(errorBoxText(message), message + ".") << "ends in [" << end << "]";
  }
  struct Case {
    const char* name;
    std::string message;
    std::string expected;
  };
  // The last byte of the double-byte case is 0xA4: as a signed char it would be negative, sort
  // below '.' and lose its period.
  const Case cases[] = {
      {"empty", "", ""},
      {"read-only dataset", "ADOTable1: Cannot modify a read-only dataset",
       "ADOTable1: Cannot modify a read-only dataset."},
      {"double-byte character", "\xE9\x8C\xAF\xE8\xAA\xA4", "\xE9\x8C\xAF\xE8\xAA\xA4."},
      {"only a period", ".", "."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorBoxText(bytes(c.message)), bytes(c.expected)) << c.name;
}

TEST_F(ErrorTexts, FatalErrorText) {
  struct Case {
    const char* name;
    std::string message;
    std::string expectedTail;
  };
  // Unlike the error box, the fatal text adds a period after a blank or a closing parenthesis too;
  // of these cases only the empty message and the one ending in a period go without.
  const Case cases[] = {
      {"message gets a period", "Error creating object", "Error creating object.\r\n"},
      {"period not doubled", "Done.", "Done.\r\n"},
      {"after a parenthesis", "failed (3)", "failed (3).\r\n"},
      {"after a question mark", "why?", "why?.\r\n"},
      {"after a blank", "blank ", "blank .\r\n"},
      {"empty message", "", "\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fatalErrorText("Exception", "userdesk", 0x1A2B3C, bytes(c.message)),
              bytes("Exception Exception in module userdesk at 001A2B3C.\r\n" + c.expectedTail))
        << c.name;
  }
}

TEST_F(ErrorTexts, FatalErrorTextIsCutAt1023Bytes) {
  struct Case {
    const char* name;
    std::string unit;
    qsizetype expectedSize;
  };
  // The fixed part is 53 bytes; a 3-byte character straddling byte 1023 is left out whole.
  const Case cases[] = {
      {"ASCII", "x", 1023},
      {"three-byte characters", "\xE6\xB8\xAC", 1022},
  };
  for (const Case& c : cases) {
    std::string message;
    while (message.size() < 3000) message += c.unit;
    const Text text = fatalErrorText("Exception", "userdesk", 0, bytes(message));
    // The limit leaves 1023 - 53 = 970 bytes for the message: 323 three-byte characters take 969
    // of them, which gives 1022. The closing period and line end are cut off with the rest.
    EXPECT_EQ(text.size(), c.expectedSize) << c.name;
    EXPECT_TRUE(
        text.startsWith("Exception Exception in module userdesk at 00000000.\r\n" + bytes(c.unit)))
        << c.name;
  }
  // 38 bytes before the message and 3 after it: a 982-byte message fills the limit exactly.
  const Text justFits = fatalErrorText("E", "m", 0, Text(982, 'x'));
  EXPECT_EQ(justFits.size(), 1023);
  EXPECT_TRUE(justFits.endsWith("x.\r\n"));
}

TEST_F(ErrorTexts, LastResortText) {
  EXPECT_EQ(lastResortErrorText(217, 0x0040A1B2), "Runtime error 217 at 0040A1B2");
  // The code is right-aligned in three columns, the address zero-filled to eight digits.
  EXPECT_EQ(lastResortErrorText(5, 0xDEADBEEF), "Runtime error   5 at DEADBEEF");
  EXPECT_EQ(lastResortErrorText(217, 0), "Runtime error 217 at 00000000");
}

struct Custom {};

// Names come without their namespaces: Custom sits in an unnamed one inside userdesk::app, and
// std::runtime_error loses its std.
TEST(CodeLocation, ErrorClassNames) {
  const auto nameOf = [](auto error) { return errorClassName(std::make_exception_ptr(error)); };
  EXPECT_EQ(nameOf(Exception("x")), "Exception");
  EXPECT_EQ(nameOf(EAbort()), "EAbort");
  EXPECT_EQ(nameOf(EResNotFound("TFORM1")), "EResNotFound");
  EXPECT_EQ(nameOf(std::runtime_error("x")), "runtime_error");
  EXPECT_EQ(nameOf(42), "int");
  EXPECT_EQ(nameOf(Custom{}), "Custom");
}

TEST(CodeLocation, AddressInThisProgram) {
  const CodeLocation location = locateCode(reinterpret_cast<const void*>(&lastResortErrorText));
  EXPECT_EQ(location.moduleName, "app_error_texts_test");
  EXPECT_GT(location.offset, 0u);
  // A null address is answered with the program itself rather than an empty name.
  EXPECT_EQ(locateCode(nullptr).moduleName, "app_error_texts_test");
}

}  // namespace

}  // namespace userdesk::app
