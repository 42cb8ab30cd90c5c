// SPDX-License-Identifier: MIT
#include "app/message_boxes.h"

#include "app/error_texts.h"
#include "ui/window/window_frame.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace userdesk::app {

using namespace data;

namespace {

// Shows the error boxes, all through showModalBox(), which returns only when the user has closed
// the box. The error box alone then gives activation and focus back, as the program goes on after
// it.
void showModalBox(QMessageBox::Icon icon, const Text& caption, const Text& text) {
  QMessageBox box(icon, toQString(caption), toQString(text), QMessageBox::Ok);
  // Messages quote typed and stored text ("<b>" in a user name): never read it as markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  ui::centreOnScreen(&box);
  box.exec();
}

}  // namespace

void showErrorBox(const Text& title, const Text& message) {
  // The box runs an event loop in which either widget may be destroyed; a QPointer then turns null
  // and the restoring step is skipped.
  const QPointer<QWidget> active = QApplication::activeWindow();
  const QPointer<QWidget> focus = QApplication::focusWidget();
  showModalBox(QMessageBox::Critical, title, errorBoxText(message));
  if (active) active->activateWindow();
  if (focus) focus->setFocus(Qt::OtherFocusReason);
}

void showFatalErrorBox(const Text& text) {
  showModalBox(QMessageBox::Critical, "Application Error", text);
}

void showLastResortBox(const Text& text) {
  showModalBox(QMessageBox::NoIcon, "Error", text);
}

}  // namespace userdesk::app
