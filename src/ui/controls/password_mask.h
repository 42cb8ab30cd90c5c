// SPDX-License-Identifier: MIT
#pragma once

#include <QChar>

class QLineEdit;

namespace userdesk::ui {

// Masks the edit's text with `character` for every character, shown at once (no delay on the
// last one typed), whatever the platform style would use.
void maskWith(QLineEdit* edit, QChar character);

// Shows the edit's text again as typed.
void unmask(QLineEdit* edit);

}  // namespace userdesk::ui
