// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace userdesk::data {
class TADOTable;
}  // namespace userdesk::data

namespace userdesk::ui {

// The dataset state as a screen reader speaks it for the current row: "browse", "edit" or
// "insert", followed by ", changed, not posted" while the row holds a change not yet stored
// (in a field, or still in a control when pendingInput). Empty while the table is closed.
QString datasetStateText(const data::TADOTable* table, bool pendingInput = false);

}  // namespace userdesk::ui
