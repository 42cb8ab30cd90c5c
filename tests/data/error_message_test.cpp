// SPDX-License-Identifier: MIT
#include "data/error_message.h"
#include "data/exceptions.h"

#include <gtest/gtest.h>

#include <string>

#include "support/locale_guard.h"

namespace userdesk::data {

namespace {

// Takes the length from the string, so a NUL inside it is kept instead of ending the text.
Text bytes(const std::string& s) {
  return Text(s.data(), static_cast<qsizetype>(s.size()));
}

TEST(ErrorMessage, TrimsTrailingBlanksControlCharactersAndPeriods) {
  // Has to live until the end of the test, because the Chinese case needs a UTF-8 locale.
  const test::LocaleGuard utf8;
  ASSERT_TRUE(utf8.ok());
  struct Case {
    const char* name;
    std::string description;
    std::string expected;
  };
  // The trailing characters may come in any mixture, so trimming goes on until another character
  // is met. The NUL case gives its length, 8, because a plain literal would end before the NUL.
  const Case cases[] = {
      {"unchanged", "Access denied for user 'root'", "Access denied for user 'root'"},
      {"one period", "Unknown database.", "Unknown database"},
      {"periods, blanks and line break", "Lost connection. . \r\n", "Lost connection"},
      {"tab and NUL", std::string("Failed\t\0", 8), "Failed"},
      {"inner periods kept", "a.b.c.", "a.b.c"},
      {"exclamation kept", "Stop!", "Stop!"},
      {"only trimmed characters", " . \n", ""},
      {"empty", "", ""},
      {"Chinese end", "\xE9\x8C\xAF\xE8\xAA\xA4. ", "\xE9\x8C\xAF\xE8\xAA\xA4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trimmedErrorDescription(bytes(c.description)), bytes(c.expected)) << c.name;
}

TEST(ErrorMessage, FallsBackToTheCode) {
  struct Case {
    const char* name;
    std::string description;
    std::uint32_t code;
    std::string expected;
  };
  // A description that is empty after trimming counts as none. The code is then written as eight
  // hexadecimal digits: 111 is 6F, padded to 0000006F.
  const Case cases[] = {
      {"description", "Server has gone away.", 2006, "Server has gone away"},
      {"blank description", "  .\r\n", 111, "OLE error 0000006F"},
      {"no description", "", 0x80004005u, "OLE error 80004005"},
      {"small code padded", "", 0x1Au, "OLE error 0000001A"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dataAccessErrorMessage(bytes(c.description), c.code), bytes(c.expected)) << c.name;
}

TEST(Exceptions, MessagesAndKinds) {
  EXPECT_EQ(EResNotFound("TFORM1").message(), "Resource TFORM1 not found");
  EXPECT_EQ(Exception("x").message(), "x");
  // Seen through its base class, an abort must still be recognizable, so that a handler for
  // Exception can tell it from an error.
  const EAbort abort;
  const Exception& asException = abort;
  EXPECT_NE(dynamic_cast<const EAbort*>(&asException), nullptr);
  EXPECT_NE(abort.address(), nullptr);
}

}  // namespace

}  // namespace userdesk::data
