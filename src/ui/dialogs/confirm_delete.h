// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace userdesk::ui {

// The modal "Confirm" dialog asking "Delete record?" before a row is deleted; true when the
// user answers "OK" (Enter), false for "Cancel", Esc or the close box.
bool confirmDelete(QWidget* parent);

}  // namespace userdesk::ui
