// SPDX-License-Identifier: MIT
#pragma once

#include "data/text_codec.h"

namespace userdesk::app {

// The error box: errorBoxText(message), captioned with the title, OK, stop icon, modal to the
// whole program. Afterwards the window that was active and its focused control get the focus back.
void showErrorBox(const data::Text& title, const data::Text& message);

// The fatal error box "Application Error": OK, stop icon, no owner, modal to the whole program.
void showFatalErrorBox(const data::Text& text);

// The last-resort box "Error": OK, no icon.
void showLastResortBox(const data::Text& text);

}  // namespace userdesk::app
