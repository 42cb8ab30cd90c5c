// SPDX-License-Identifier: MIT
#include "data/text_codec.h"
#include "data/exceptions.h"

#include <gtest/gtest.h>

#include <string>

#include "support/locale_guard.h"

namespace userdesk::data {

namespace {

using test::LocaleGuard;

// Takes the bytes as they are, with their length, so expected values pass through none of the
// conversions under test.
Text bytes(const std::string& s) {
  return Text(s.data(), static_cast<qsizetype>(s.size()));
}

// Three bytes a character here and two in Big5 below; the cutting tests count on these widths.
const std::string kTest = "\xE6\xB8\xAC\xE8\xA9\xA6";  // "測試" in UTF-8
const std::string kTestBig5 = "\xB4\xFA\xB8\xD5";      // "測試" in Big5

// The codec has to follow the locale in force at each call, not one remembered from the first.
// When the guard's scope ends the "C" locale applies again, whose code set glibc calls
// ANSI_X3.4-1968, which is ASCII.
TEST(TextCodec, LocaleCodecFollowsSetlocale) {
  {
    LocaleGuard utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    EXPECT_EQ(TextCodec::locale().codeSet(), "UTF-8");
  }
  EXPECT_EQ(TextCodec::locale().codeSet(), "ANSI_X3.4-1968");
}

// The constructor itself throws, so no codec object exists for a code set that cannot be
// converted.
TEST(TextCodec, CodeSetWithoutConversionRaisesTheProgramsError) {
  EXPECT_THROW(TextCodec("NO-SUCH-CODE-SET"), ECodeSetError);
}

TEST(TextCodec, ConversionsInUtf8Locale) {
  LocaleGuard utf8("C.UTF-8");
  // Without this locale the Chinese characters would become question marks and every comparison
  // below would fail for the wrong reason.
  ASSERT_TRUE(utf8.ok());
  EXPECT_EQ(utf8ToText("user " + kTest), bytes("user " + kTest));
  EXPECT_EQ(textToUtf8(bytes(kTest)), kTest);
  EXPECT_EQ(toText(QStringLiteral(u"測試")), bytes(kTest));
  EXPECT_EQ(toQString(bytes(kTest)), QStringLiteral(u"測試"));
}

// One question mark stands for a whole character, not for each byte: the six bytes of the two
// Chinese characters give two marks, the four bytes of the emoji give one.
TEST(TextCodec, UnrepresentableCharactersBecomeQuestionMarksInAscii) {
  LocaleGuard ascii("C");
  struct Case {
    const char* name;
    std::string utf8;
    std::string text;
  };
  const Case cases[] = {
      {"plain ASCII", "root", "root"},
      {"Chinese", "Velmora " + kTest, "Velmora ??"},
      {"accented letter", "caf\xC3\xA9", "caf?"},
      {"four-byte character", "a\xF0\x9F\x98\x80z", "a?z"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8ToText(c.utf8), bytes(c.text)) << c.name;
    // The emoji is two UTF-16 units in a QString, and the pair still has to give a single mark.
    EXPECT_EQ(toText(QString::fromStdString(c.utf8)), bytes(c.text)) << c.name;
  }
}

// The two bytes left of a cut three-byte character give one mark together. A lead byte followed by
// ASCII must not swallow it: the z stays.
TEST(TextCodec, InvalidBytesBecomeQuestionMarks) {
  LocaleGuard utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  struct Case {
    const char* name;
    std::string input;
    std::string utf8;
  };
  const Case cases[] = {
      {"stray continuation byte", "a\x80z", "a?z"},
      {"truncated sequence at the end", "ab\xE6\xB8", "ab?"},
      {"lead byte before ASCII", "\xE6z", "?z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textToUtf8(bytes(c.input)), c.utf8) << c.name;
    // Text that is already UTF-8 is checked and repaired too, even though the locale uses the same
    // code set.
    EXPECT_EQ(utf8ToText(c.input), bytes(c.utf8)) << c.name;
  }
}

TEST(TextCodec, DoubleByteCodePage) {
  const TextCodec big5("BIG5");
  EXPECT_EQ(big5.fromUtf8(kTest), bytes(kTestBig5));
  EXPECT_EQ(big5.toUtf8(bytes(kTestBig5)), kTest);
  // Big5 has no accented e, so it becomes a question mark while the character before it converts
  // normally.
  EXPECT_EQ(big5.fromUnicode(QStringLiteral(u"a測\u00E9")), bytes("a\xB4\xFA?"));
  EXPECT_EQ(big5.toUnicode(bytes(kTestBig5)), QStringLiteral(u"測試"));
}

// The limit is in bytes and the result may be shorter. In "ab" plus two three-byte characters the
// first of these takes bytes 2 to 4, so a limit of 4 gives "ab" and a limit of 5 keeps it. If even
// the first character does not fit, the result is empty.
TEST(TextCodec, TruncatedNeverCutsInsideACharacter) {
  const TextCodec utf8("UTF-8");
  const TextCodec big5("BIG5");
  const TextCodec ascii("ANSI_X3.4-1968");
  struct Case {
    const char* name;
    // Only a reference, so the codecs are declared before the table and outlive it.
    const TextCodec& codec;
    std::string text;
    qsizetype maxBytes;
    std::string expected;
  };
  const Case cases[] = {
      {"short enough", utf8, "abc", 31, "abc"},
      {"exact fit", utf8, "abc", 3, "abc"},
      {"ASCII cut", ascii, "abcdef", 4, "abcd"},
      {"zero bytes", utf8, "abc", 0, ""},
      {"UTF-8 straddling character left out", utf8, "ab" + kTest, 4, "ab"},
      {"UTF-8 whole character kept", utf8, "ab" + kTest, 5, "ab\xE6\xB8\xAC"},
      {"UTF-8 one byte short of two characters", utf8, kTest, 5, "\xE6\xB8\xAC"},
      {"Big5 straddling character left out", big5, "a" + kTestBig5, 4, "a\xB4\xFA"},
      {"Big5 exact", big5, kTestBig5, 4, kTestBig5},
      {"Big5 first character too wide", big5, kTestBig5, 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.codec.truncated(bytes(c.text), c.maxBytes), bytes(c.expected)) << c.name;
}

// The limit here counts characters: 3 of "ab" plus Chinese text keeps five bytes, a, b and one
// character of three bytes.
TEST(TextCodec, LeftCharactersKeepsWholeCharacters) {
  const TextCodec utf8("UTF-8");
  const TextCodec big5("BIG5");
  struct Case {
    const char* name;
    const TextCodec& codec;
    std::string text;
    qsizetype maxCharacters;
    std::string expected;
  };
  const Case cases[] = {
      {"short enough", utf8, "abc", 13, "abc"},
      {"ASCII cut", utf8, "abcdef", 4, "abcd"},
      {"zero characters", utf8, "abc", 0, ""},
      {"UTF-8 counts characters, not bytes", utf8, "ab" + kTest, 3, "ab\xE6\xB8\xAC"},
      {"UTF-8 four-byte character is one", utf8, "\xF0\x9F\x98\x80z", 1, "\xF0\x9F\x98\x80"},
      {"Big5 two characters", big5, "a" + kTestBig5, 2, "a\xB4\xFA"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.codec.leftCharacters(bytes(c.text), c.maxCharacters), bytes(c.expected)) << c.name;
}

// The result is a byte offset: "ab" plus two three-byte characters gives 2 + 3 = 5. Empty text
// gives 0, as a single character does, so callers must tell the two apart by length. An invalid
// last byte counts as a character of its own.
TEST(TextCodec, LastCharacterStart) {
  const TextCodec utf8("UTF-8");
  const TextCodec big5("BIG5");
  struct Case {
    const char* name;
    const TextCodec& codec;
    std::string text;
    qsizetype expected;
  };
  const Case cases[] = {
      {"empty", utf8, "", 0},
      {"one byte", utf8, "a", 0},
      {"ASCII", utf8, "abc.", 3},
      {"UTF-8 last character", utf8, "ab" + kTest, 5},
      {"Big5 last character", big5, "x" + kTestBig5, 3},
      // 0x40..0x7E are trail bytes in Big5: "\xB4\x2E" is not a period.
      {"Big5 trail byte in ASCII range", big5, "a\xA4\x40", 1},
      {"invalid last byte", utf8, "ab\xFF", 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.codec.lastCharacterStart(bytes(c.text)), c.expected) << c.name;
}

}  // namespace

}  // namespace userdesk::data
