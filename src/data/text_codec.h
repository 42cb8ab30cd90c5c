// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <iconv.h>

#include <string>
#include <string_view>

namespace userdesk::data {

// Every text in the running program: 8-bit bytes in the code page of the locale in force
// (LC_CTYPE's character set). Field sizes and input limits count its characters. Values of the
// data-access layer are UTF-8 and widgets hold QString; every conversion goes through TextCodec.
using Text = QByteArray;

// Converts between one 8-bit code page and Unicode with iconv. A character the target cannot
// represent, and a byte sequence that is invalid in the source, becomes "?".
class TextCodec {
 public:
  // codeSet is an iconv name such as "UTF-8", "BIG5" or "ANSI_X3.4-1968". Throws ECodeSetError
  // (data/exceptions.h) when iconv cannot convert between it and Unicode.
  explicit TextCodec(const QByteArray& codeSet);
  ~TextCodec();
  TextCodec(const TextCodec&) = delete;
  TextCodec& operator=(const TextCodec&) = delete;

  // The calling thread's codec of the locale in force (nl_langinfo(CODESET)); follows later
  // setlocale() calls. A codec converts on one thread at a time: each thread has its own here.
  static TextCodec& locale();

  const QByteArray& codeSet() const { return codeSet_; }

  Text fromUtf8(std::string_view utf8) const;
  std::string toUtf8(const Text& text) const;
  Text fromUnicode(const QString& text) const;
  QString toUnicode(const Text& text) const;
  // Whether the UTF-8 text converts to this code page and back unchanged: no character of it
  // becomes a substitute.
  bool represents(std::string_view utf8) const;

  // Number of bytes of the character that starts at byte `position`; an invalid byte counts as
  // a character of one byte and an incomplete sequence at the end as one character.
  qsizetype characterLength(const Text& text, qsizetype position) const;
  // Byte position where the last character of a non-empty text starts; 0 for an empty text.
  qsizetype lastCharacterStart(const Text& text) const;
  // At most maxBytes bytes of text; a character that would straddle the limit is left out whole.
  Text truncated(const Text& text, qsizetype maxBytes) const;
  // The first maxCharacters characters of text (all of it when it has no more).
  Text leftCharacters(const Text& text, qsizetype maxCharacters) const;

 private:
  std::string convert(iconv_t converter, std::string_view input, bool inputIsUtf8) const;

  QByteArray codeSet_;
  iconv_t toUtf8_;
  iconv_t fromUtf8_;
  iconv_t toUtf32_;
};

// The locale codec's conversions, for brevity at call sites.
inline Text toText(const QString& text) {
  return TextCodec::locale().fromUnicode(text);
}
inline Text utf8ToText(std::string_view utf8) {
  return TextCodec::locale().fromUtf8(utf8);
}
inline QString toQString(const Text& text) {
  return TextCodec::locale().toUnicode(text);
}
inline std::string textToUtf8(const Text& text) {
  return TextCodec::locale().toUtf8(text);
}
inline Text leftCharacters(const Text& text, qsizetype maxCharacters) {
  return TextCodec::locale().leftCharacters(text, maxCharacters);
}

}  // namespace userdesk::data
