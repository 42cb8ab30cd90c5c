// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QString>

namespace userdesk::ui {

// The colour behind a system colour name of a window definition ("clBtnFace", "clWindow",
// "clWindowText", "clHighlight", "clHighlightText"), taken from the application's palette.
// Throws data::Exception for a name it does not know.
QColor systemColor(const QString& name);

}  // namespace userdesk::ui
