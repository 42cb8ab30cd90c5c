// SPDX-License-Identifier: MIT
#include "ui/accessibility/dataset_state_text.h"

#include "data/ado_table.h"

namespace userdesk::ui {

using namespace data;

QString datasetStateText(const TADOTable* table, bool pendingInput) {
  // A null or inactive table gives an empty string, so callers need no check of their own.
  if (!table || !table->isActive()) return QString();
  QString text;
  switch (table->state()) {
    case DataSetState::Inactive:
      return QString();
    case DataSetState::Browse:
      // Browse returns here, ahead of the suffix, so pendingInput has no effect on it.
      return QStringLiteral("browse");
    case DataSetState::Edit:
      text = QStringLiteral("edit");
      break;
    case DataSetState::Insert:
      text = QStringLiteral("insert");
      break;
  }
  // Either condition is enough: an unmodified row in Edit with pendingInput set reads "edit,
  // changed, not posted".
  if (table->isModified() || pendingInput) text += QStringLiteral(", changed, not posted");
  return text;
}

}  // namespace userdesk::ui
