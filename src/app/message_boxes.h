#pragma once

#include "data/text_codec.h"

namespace userdesk::app {

// The error box: errorBoxText(message), captioned with the title, OK, stop icon, modal to the
// whole program. Afterwards the window that was active and its focused control get the focus back.
void showErrorBox(const Text& title, const Text& message);

// The fatal error box "Application Error": OK, stop icon, no owner, modal to the whole program.
void showFatalErrorBox(const Text& text);

// The last-resort box "Error": OK, no icon.
void showLastResortBox(const Text& text);

}  // namespace userdesk::app
