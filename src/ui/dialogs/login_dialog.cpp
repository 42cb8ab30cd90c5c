// SPDX-License-Identifier: MIT
#include "ui/dialogs/login_dialog.h"

#include "data/secret.h"
#include "ui/controls/bevel_panel.h"
#include "ui/controls/password_mask.h"
#include "ui/window/window_frame.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace userdesk::ui {

using namespace data;

namespace {

// Builds a fixed-size login form from pixel constants and hands back what was typed into it. The
// constructor creates the controls and fills in a proposed user name; login() makes a dialog for
// one attempt and execute() runs it modally, while showEvent() fits the database name and picks
// the focus as the form appears. The input lives in the two edits until execute() takes it out and
// empties them.
constexpr int kMaxInputLength = 31;

// The layout in pixels; a position is relative to the panel the element stands on.
constexpr QSize kClientSize(273, 147);
// Leaves equal side margins: 8 pixels on the left and 273 - (8 + 257) = 8 on the right.
constexpr QRect kOuterPanel(8, 7, 257, 98);
constexpr QPoint kDatabaseLabel(10, 6);
constexpr QPoint kDatabaseName(91, 6);
constexpr QRect kBevel(1, 24, 254, 2);
// Relative to the outer panel, so in the window it starts at (8 + 2, 7 + 31) = (10, 38).
constexpr QRect kInnerPanel(2, 31, 253, 65);
constexpr QPoint kUserNameLabel(8, 8);
constexpr QPoint kPasswordLabel(8, 36);
constexpr QRect kUserNameEdit(86, 5, 153, 21);
constexpr QRect kPasswordEdit(86, 33, 153, 21);
constexpr QRect kOkButton(109, 114, 75, 25);
// Ends at x = 190 + 75 = 265, flush with the outer panel's right edge at 8 + 257.
constexpr QRect kCancelButton(190, 114, 75, 25);
// The gap a database name too long for the outer panel leaves before the panel's right edge.
constexpr int kDatabaseNameGap = 5;

QLabel* makeLabel(const QString& name, const QString& text, QWidget* parent, QPoint position) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(position);
  label->adjustSize();
  return label;
}

// A label whose "&" letter moves the focus to buddy; sized once the "&" counts as a mnemonic.
QLabel* makeBuddyLabel(const QString& name, const QString& text, QWidget* parent, QPoint position,
                       QWidget* buddy) {
  QLabel* label = makeLabel(name, text, parent, position);
  label->setBuddy(buddy);
  label->adjustSize();
  return label;
}

// The length limit also cuts text set by the program, so a proposed user name longer than 31
// characters is shortened.
QLineEdit* makeEdit(const QString& name, QWidget* parent, const QRect& bounds) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(bounds);
  edit->setMaxLength(kMaxInputLength);
  return edit;
}

QPushButton* makeButton(const QString& name, const QString& text, QWidget* parent,
                        const QRect& bounds) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(bounds);
  return button;
}

}  // namespace

TLoginDialog::TLoginDialog(const Text& databaseName, const Text& connectionString, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("LoginDialog"));
  setWindowTitle(QStringLiteral("Database Login"));
  setFixedSize(kClientSize);
  centreOnScreen(this);
  setWindowModality(Qt::ApplicationModal);

  panel_ = new BevelPanel(this);
  panel_->setObjectName(QStringLiteral("Panel"));
  panel_->setGeometry(kOuterPanel);
  panel_->setBevelInner(BevelPanel::Bevel::Raised);
  panel_->setBevelOuter(BevelPanel::Bevel::Lowered);

  label3_ =
      makeLabel(QStringLiteral("Label3"), QStringLiteral("Database:"), panel_, kDatabaseLabel);
  databaseName_ =
      makeLabel(QStringLiteral("DatabaseName"), toQString(databaseName), panel_, kDatabaseName);
  // Without this the label would render a name that looks like markup as rich text.
  databaseName_->setTextFormat(Qt::PlainText);

  bevel_ = new QFrame(panel_);
  bevel_->setObjectName(QStringLiteral("Bevel"));
  bevel_->setFrameShape(QFrame::HLine);
  bevel_->setFrameShadow(QFrame::Sunken);
  bevel_->setGeometry(kBevel);

  panel1_ = new BevelPanel(panel_);
  panel1_->setObjectName(QStringLiteral("Panel1"));
  panel1_->setGeometry(kInnerPanel);
  panel1_->setBevelOuter(BevelPanel::Bevel::None);

  // The edits are made before their labels, which need them as buddies.
  userName_ = makeEdit(QStringLiteral("UserName"), panel1_, kUserNameEdit);
  password_ = makeEdit(QStringLiteral("Password"), panel1_, kPasswordEdit);
  maskWith(password_, u'*');

  label1_ = makeBuddyLabel(QStringLiteral("Label1"), QStringLiteral("&User Name:"), panel1_,
                           kUserNameLabel, userName_);
  label2_ = makeBuddyLabel(QStringLiteral("Label2"), QStringLiteral("&Password:"), panel1_,
                           kPasswordLabel, password_);

  okButton_ = makeButton(QStringLiteral("OKButton"), QStringLiteral("&OK"), this, kOkButton);
  okButton_->setDefault(true);
  cancelButton_ =
      makeButton(QStringLiteral("CancelButton"), QStringLiteral("Cancel"), this, kCancelButton);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

  // Tab runs from OK to Cancel, user name and password. Each call puts its second widget right
  // after its first, so the pairs must be chained in this order.
  setTabOrder(okButton_, cancelButton_);
  setTabOrder(cancelButton_, userName_);
  setTabOrder(userName_, password_);

  // Whether this leaves the edit empty decides where showEvent() puts the focus.
  userName_->setText(proposedUserName(toQString(connectionString)));
}

// The controls need no deleting here: each is a child of the dialog or of one of its panels, and
// Qt deletes children with their parent.
TLoginDialog::~TLoginDialog() = default;

// With a user name already proposed the focus goes straight to the password, otherwise to the
// empty user name.
void TLoginDialog::showEvent(QShowEvent* event) {
  fitDatabaseName();
  (userName_->text().isEmpty() ? userName_ : password_)->setFocus(Qt::OtherFocusReason);
  QDialog::showEvent(event);
}

// Measures the full text first, so a repeated show starts from the natural width again. With the
// label at x = 91 in a panel 257 wide, a width of 165 stays, while 166 reaches the edge and is cut
// to 257 - 91 - 5 = 161.
void TLoginDialog::fitDatabaseName() {
  databaseName_->adjustSize();
  // A name that would reach the panel's right edge is cut to end a little before it.
  if (databaseName_->x() + databaseName_->width() >= panel_->width())
    databaseName_->resize(panel_->width() - databaseName_->x() - kDatabaseNameGap,
                          databaseName_->height());
}

std::optional<LoginCredentials> TLoginDialog::execute() {
  std::optional<LoginCredentials> credentials;
  // Must read the edits before they are emptied below; after Cancel the result stays without a
  // value.
  if (exec() == QDialog::Accepted)
    credentials = LoginCredentials{toText(userName_->text()), password_->text()};
  userName_->clear();
  // The text shares the edit's buffer; once the edit lets go (setText also drops its undo
  // steps), the credentials hold it alone, or after Cancel nobody does and it is wiped here.
  QString typed = password_->text();
  password_->setText(QString());
  wipe(typed);
  return credentials;
}

// Blocks until the user answers. The dialog has no parent and lives on the stack, so it is gone
// when the credentials are returned.
std::optional<LoginCredentials> TLoginDialog::login(const Text& databaseName,
                                                    const Text& connectionString) {
  TLoginDialog dialog(databaseName, connectionString);
  return dialog.execute();
}

}  // namespace userdesk::ui
