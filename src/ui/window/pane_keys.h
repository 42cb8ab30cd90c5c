// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace userdesk::ui {

// F6 and Shift+F6 for a control that keeps Tab and the arrow keys for itself: inside it they move
// the focus out, to the next or the previous tab stop of the window's controls (container);
// anywhere else in the window they bring the focus back into it. So the keyboard alone can leave
// such a control and return to it.
void installPaneKeys(QWidget* window, QWidget* container, QWidget* pane);

}  // namespace userdesk::ui
