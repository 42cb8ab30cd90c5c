// SPDX-License-Identifier: MIT
#include "ui/drawing/window_font.h"

#include "data/exceptions.h"
#include "ui/drawing/scaling.h"
#include "ui/window/window_definition.h"

#include <cstdlib>

namespace userdesk::ui {

using namespace data;

// Turns font records of a window definition into fonts measured in pixels. fontFromRecord() lays a
// record's fields over a base font and passes the face through substituteFace(); a QFont carries
// no colour, so fontColorName() reads that from the record separately.
QString substituteFace(const QString& face) {
  if (face == u"MS Sans Serif") return QStringLiteral("DejaVu Sans");
  return face;
}

// Settings the record leaves out keep their value from base. A Height of -11 gives a pixel size of
// 11. An unknown field or style throws rather than being skipped.
QFont fontFromRecord(const QFont& base, const DefinitionValue& record) {
  QFont font = base;
  for (const DefinitionValue::Field& field : record.fields) {
    const DefinitionValue& value = field.value;
    if (field.name == u"Name") {
      font.setFamily(substituteFace(value.text));
    } else if (field.name == u"Height") {
      // Negative: character height without the internal leading, which is what a pixel size
      // means for our faces.
      font.setPixelSize(std::abs(value.number));
    } else if (field.name == u"Style") {
      // A Style field replaces the base font's styles instead of adding to them, so an empty set
      // makes a bold base plain.
      font.setBold(false);
      font.setItalic(false);
      font.setUnderline(false);
      font.setStrikeOut(false);
      for (const DefinitionValue& style : value.items) {
        if (style.text == u"fsBold")
          font.setBold(true);
        else if (style.text == u"fsItalic")
          font.setItalic(true);
        else if (style.text == u"fsUnderline")
          font.setUnderline(true);
        else if (style.text == u"fsStrikeOut")
          font.setStrikeOut(true);
        else
          throw Exception("Unknown font style " + style.text.toUtf8());
      }
    } else if (field.name != u"Charset" && field.name != u"Color") {
      // Charset DEFAULT_CHARSET: the locale's, which is all our texts are in anyway.
      throw Exception("Unknown font setting " + field.name.toUtf8());
    }
  }
  return font;
}

QString fontColorName(const DefinitionValue& record) {
  for (const DefinitionValue::Field& field : record.fields) {
    if (field.name == u"Color") return field.value.text;
  }
  return QString();
}

// The font must be sized in pixels, since pixelSize() is -1 for one sized in points.
QFont scaledFont(const QFont& font, int multiplier, int divisor) {
  QFont scaled = font;
  scaled.setPixelSize(mulDiv(font.pixelSize(), multiplier, divisor));
  return scaled;
}

}  // namespace userdesk::ui
