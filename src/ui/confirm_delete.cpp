/*
 * Asks a modal question before a deletion and returns true only for OK, which is the default
 * button; Escape counts as Cancel.
 */
#include "ui/confirm_delete.h"

#include <QMessageBox>

#include "ui/window_frame.h"

namespace userdesk::ui {

bool confirmDelete(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                  QStringLiteral("Delete record?"), QMessageBox::Ok | QMessageBox::Cancel, parent);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Cancel);
  centreOnScreen(&box);
  return box.exec() == QMessageBox::Ok;
}

}  // namespace userdesk::ui
