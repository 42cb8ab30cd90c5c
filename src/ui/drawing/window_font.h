// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QString>

namespace userdesk::ui {

struct DefinitionValue;

// The face drawn for a face name of a window definition. "MS Sans Serif" is not installed on
// our platforms; "DejaVu Sans" at 11 pixels has the same character height 11 and text height
// 13, so layouts keep their measures.
QString substituteFace(const QString& face);

// The font a record { Name, Height, Charset, Color, Style } makes of base. Height is in pixels,
// negative for the character height (the only form used); Color and Charset do not change the
// font itself (see fontColor).
QFont fontFromRecord(const QFont& base, const DefinitionValue& record);
// The Color of a font record; empty when it names none.
QString fontColorName(const DefinitionValue& record);

// The font with its pixel height scaled by multiplier / divisor.
QFont scaledFont(const QFont& font, int multiplier, int divisor);

}  // namespace userdesk::ui
