// SPDX-License-Identifier: MIT
#include "data/text_codec.h"

#include <langinfo.h>

#include <cerrno>
#include <memory>

#include "data/exceptions.h"

namespace userdesk::data {

namespace {

constexpr char kReplacement = '?';
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

iconv_t openConverter(const char* to, const char* from) {
  iconv_t converter = iconv_open(to, from);
  if (converter == kNoConverter) throw ECodeSetError(from, to);
  return converter;
}

// Length of the UTF-8 sequence at the start of input, 1 when it is not a valid sequence.
size_t utf8SequenceLength(std::string_view input) {
  const auto lead = static_cast<unsigned char>(input.front());
  size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
  if (length > input.size()) return 1;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(input[i]) & 0xC0) != 0x80) return 1;
  return length;
}

}  // namespace

TextCodec::TextCodec(const QByteArray& codeSet)
    : codeSet_(codeSet),
      toUtf8_(openConverter("UTF-8", codeSet.constData())),
      fromUtf8_(openConverter(codeSet.constData(), "UTF-8")),
      toUtf32_(openConverter("UTF-32LE", codeSet.constData())) {}

TextCodec::~TextCodec() {
  iconv_close(toUtf8_);
  iconv_close(fromUtf8_);
  iconv_close(toUtf32_);
}

TextCodec& TextCodec::locale() {
  // One codec per thread, replaced only when a setlocale() call changed the character set. An
  // iconv descriptor keeps conversion state between calls, so threads never share one.
  thread_local std::unique_ptr<TextCodec> codec;
  const QByteArray codeSet(nl_langinfo(CODESET));
  if (!codec || codec->codeSet() != codeSet) codec = std::make_unique<TextCodec>(codeSet);
  return *codec;
}

std::string TextCodec::convert(iconv_t converter, std::string_view input, bool inputIsUtf8) const {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  std::string output;
  output.resize(input.size() * 2 + 16);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  size_t written = 0;
  while (inLeft > 0) {
    char* out = output.data() + written;
    size_t outLeft = output.size() - written;
    const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    written = output.size() - outLeft;
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      output.resize(output.size() * 2);
      continue;
    }
    if (outLeft == 0) {
      output.resize(output.size() * 2);
      continue;
    }
    // EILSEQ: invalid input, or a character the target cannot represent; EINVAL: the input
    // ends inside a sequence. Either way one "?" stands for the character and the rest goes on.
    output[written++] = kReplacement;
    const size_t skip = errno == EINVAL ? inLeft
                        : inputIsUtf8   ? utf8SequenceLength(std::string_view(in, inLeft))
                                        : 1;
    in += skip;
    inLeft -= skip;
  }
  // Flush any shift state of the target.
  for (;;) {
    char* out = output.data() + written;
    size_t outLeft = output.size() - written;
    if (iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1)) {
      written = output.size() - outLeft;
      break;
    }
    output.resize(output.size() * 2);
  }
  output.resize(written);
  return output;
}

Text TextCodec::fromUtf8(std::string_view utf8) const {
  const std::string converted = convert(fromUtf8_, utf8, true);
  return Text(converted.data(), static_cast<qsizetype>(converted.size()));
}

std::string TextCodec::toUtf8(const Text& text) const {
  return convert(toUtf8_, std::string_view(text.constData(), text.size()), false);
}

Text TextCodec::fromUnicode(const QString& text) const {
  const QByteArray utf8 = text.toUtf8();
  return fromUtf8(std::string_view(utf8.constData(), utf8.size()));
}

QString TextCodec::toUnicode(const Text& text) const {
  const std::string utf8 = toUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool TextCodec::represents(std::string_view utf8) const {
  return toUtf8(fromUtf8(utf8)) == utf8;
}

qsizetype TextCodec::characterLength(const Text& text, qsizetype position) const {
  const qsizetype remaining = text.size() - position;
  if (remaining <= 0) return 0;
  iconv(toUtf32_, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(text.constData() + position);
  size_t inLeft = static_cast<size_t>(remaining);
  // Room for exactly one code point, so iconv stops after the first character.
  char buffer[4];
  char* out = buffer;
  size_t outLeft = sizeof buffer;
  const size_t result = iconv(toUtf32_, &in, &inLeft, &out, &outLeft);
  const auto consumed = static_cast<qsizetype>(remaining - static_cast<qsizetype>(inLeft));
  if (result != static_cast<size_t>(-1)) return remaining;
  if (errno == EINVAL) return remaining;
  return consumed > 0 ? consumed : 1;
}

qsizetype TextCodec::lastCharacterStart(const Text& text) const {
  qsizetype position = 0;
  for (;;) {
    const qsizetype next = position + characterLength(text, position);
    if (next >= text.size()) return position;
    position = next;
  }
}

Text TextCodec::truncated(const Text& text, qsizetype maxBytes) const {
  if (text.size() <= maxBytes) return text;
  qsizetype end = 0;
  for (;;) {
    const qsizetype next = end + characterLength(text, end);
    if (next > maxBytes) break;
    end = next;
  }
  return text.left(end);
}

Text TextCodec::leftCharacters(const Text& text, qsizetype maxCharacters) const {
  // A character takes at least one byte: a text no longer than the limit in bytes fits.
  if (text.size() <= maxCharacters) return text;
  qsizetype end = 0;
  for (qsizetype count = 0; count < maxCharacters && end < text.size(); ++count)
    end += characterLength(text, end);
  return text.left(end);
}

}  // namespace userdesk::data
