// SPDX-License-Identifier: MIT
#include "ui/dialogs/confirm_delete.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/window/window_frame.h"

namespace userdesk::ui {

namespace {

// The box is laid out here rather than by the toolkit's message box, whose button order
// follows the desktop theme: "OK" always stands left of "Cancel".
class ConfirmDeleteDialog : public QDialog {
 public:
  explicit ConfirmDeleteDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Confirm"));
    setObjectName(QStringLiteral("ConfirmDelete"));
    setModal(true);
    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()
                        ->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this)
                        .pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(QStringLiteral("Delete record?"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setObjectName(QStringLiteral("OK"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* message = new QHBoxLayout;
    message->addWidget(icon);
    message->addSpacing(12);
    message->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(message);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ok->setFocus();
  }
};

}  // namespace

bool confirmDelete(QWidget* parent) {
  ConfirmDeleteDialog dialog(parent ? parent->window() : nullptr);
  centreOnScreen(&dialog);
  // Esc and the close box reject, as "Cancel" does.
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace userdesk::ui
