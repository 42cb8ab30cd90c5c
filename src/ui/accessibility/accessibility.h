// SPDX-License-Identifier: MIT
#pragma once

namespace userdesk::ui {

// Gives the window's own controls what a screen reader needs: roles, names taken from their
// captions and labels, the grid as a table and the edits' real read-only state. Called by every
// window before its controls exist; later calls do nothing.
void installAccessibleInterfaces();

}  // namespace userdesk::ui
