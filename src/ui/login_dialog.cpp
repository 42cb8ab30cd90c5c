/*
 * Asks for a user name and password in a fixed-size modal dialog and hands them back as optional
 * credentials. The static login() builds the dialog and runs execute(), which blocks until the
 * dialog closes and then empties both edits. The constructor lays everything out at fixed pixel
 * positions and fills in the user name found in the connection string. Showing the dialog fits the
 * database name to the panel and picks the edit that gets the focus.
 */
#include "ui/login_dialog.h"

#include "data/secret.h"
#include "ui/bevel_panel.h"
#include "ui/password_mask.h"
#include "ui/window_frame.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace userdesk::ui {

// Takes what stands between the first "User ID=", in any letter case, and the next semicolon or
// the end: "Data Source=db;user id=anna;Mode=Read" gives "anna". Spaces and quotes are kept as
// they are, and without the key the result is empty. The result is a copy, so it may outlive the
// string behind the view.
QString proposedUserName(QStringView connectionString) {
  static constexpr QStringView key = u"User ID=";
  const qsizetype keyAt = connectionString.indexOf(key, 0, Qt::CaseInsensitive);
  if (keyAt < 0) return {};
  const QStringView rest = connectionString.mid(keyAt + key.size());
  const qsizetype end = rest.indexOf(u';');
  return (end < 0 ? rest : rest.left(end)).toString();
}

}  // namespace userdesk::ui

namespace {

// Applies to both edits. QLineEdit also cuts text set from code at this length, so a longer
// proposed user name is shortened.
constexpr int kMaxInputLength = 31;

QLabel* makeLabel(const QString& name, const QString& text, QWidget* parent, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(x, y);
  label->adjustSize();
  return label;
}

// A label whose "&" letter moves the focus to buddy; sized once the "&" counts as a mnemonic.
QLabel* makeBuddyLabel(const QString& name, const QString& text, QWidget* parent, int x, int y,
                       QWidget* buddy) {
  QLabel* label = makeLabel(name, text, parent, x, y);
  label->setBuddy(buddy);
  label->adjustSize();
  return label;
}

QLineEdit* makeEdit(const QString& name, QWidget* parent, int y) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(86, y, 153, 21);
  edit->setMaxLength(kMaxInputLength);
  return edit;
}

QPushButton* makeButton(const QString& name, const QString& text, QWidget* parent, int x) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(x, 114, 75, 25);
  return button;
}

}  // namespace

TLoginDialog::TLoginDialog(const userdesk::Text& databaseName,
                           const userdesk::Text& connectionString, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("LoginDialog"));
  setWindowTitle(QStringLiteral("Database Login"));
  // The size is set before centring, which depends on it.
  setFixedSize(273, 147);
  userdesk::ui::centreOnScreen(this);
  setWindowModality(Qt::ApplicationModal);

  panel_ = new BevelPanel(this);
  panel_->setObjectName(QStringLiteral("Panel"));
  panel_->setGeometry(8, 7, 257, 98);
  panel_->setBevelInner(BevelPanel::Bevel::Raised);
  panel_->setBevelOuter(BevelPanel::Bevel::Lowered);

  label3_ = makeLabel(QStringLiteral("Label3"), QStringLiteral("Database:"), panel_, 10, 6);
  databaseName_ =
      makeLabel(QStringLiteral("DatabaseName"), userdesk::toQString(databaseName), panel_, 91, 6);
  // By default a label guesses the format, and a name that looks like markup would be shown as
  // rich text. The final width is settled in fitDatabaseName when the dialog is shown.
  databaseName_->setTextFormat(Qt::PlainText);

  bevel_ = new QFrame(panel_);
  bevel_->setObjectName(QStringLiteral("Bevel"));
  bevel_->setFrameShape(QFrame::HLine);
  bevel_->setFrameShadow(QFrame::Sunken);
  bevel_->setGeometry(1, 24, 254, 2);

  // The edits and their labels are children of this inner panel, so their positions count from its
  // corner and not from the dialog's.
  panel1_ = new BevelPanel(panel_);
  panel1_->setObjectName(QStringLiteral("Panel1"));
  panel1_->setGeometry(2, 31, 253, 65);
  panel1_->setBevelOuter(BevelPanel::Bevel::None);

  userName_ = makeEdit(QStringLiteral("UserName"), panel1_, 5);
  password_ = makeEdit(QStringLiteral("Password"), panel1_, 33);
  userdesk::ui::maskWith(password_, u'*');

  // The labels come after the edits because each needs its edit as buddy: Alt+U and Alt+P then
  // move the focus there.
  label1_ = makeBuddyLabel(QStringLiteral("Label1"), QStringLiteral("&User Name:"), panel1_, 8, 8,
                           userName_);
  label2_ = makeBuddyLabel(QStringLiteral("Label2"), QStringLiteral("&Password:"), panel1_, 8, 36,
                           password_);

  okButton_ = makeButton(QStringLiteral("OKButton"), QStringLiteral("&OK"), this, 109);
  okButton_->setDefault(true);
  cancelButton_ = makeButton(QStringLiteral("CancelButton"), QStringLiteral("Cancel"), this, 190);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

  // Tab goes from OK to Cancel, then to the user name and the password. The starting point is set
  // separately in showEvent.
  setTabOrder(okButton_, cancelButton_);
  setTabOrder(cancelButton_, userName_);
  setTabOrder(userName_, password_);

  userName_->setText(userdesk::ui::proposedUserName(userdesk::toQString(connectionString)));
}

TLoginDialog::~TLoginDialog() = default;

void TLoginDialog::showEvent(QShowEvent* event) {
  fitDatabaseName();
  (userName_->text().isEmpty() ? userName_ : password_)->setFocus(Qt::OtherFocusReason);
  QDialog::showEvent(event);
}

void TLoginDialog::fitDatabaseName() {
  // The label returns to its natural size first, so the test below sees the full width of the
  // name. With the panel 257 wide and the label at x = 91, a name of 166 pixels or more is cut to
  // 257 - 91 - 5 = 161.
  databaseName_->adjustSize();
  // A name that would reach the panel's right edge is cut to end 5 pixels before it.
  if (databaseName_->x() + databaseName_->width() >= panel_->width())
    databaseName_->resize(panel_->width() - databaseName_->x() - 5, databaseName_->height());
}

// Returns nothing unless the dialog was accepted; empty edits are accepted too and give empty
// credentials. The edits must be read before they are cleared, and the clearing happens after
// Cancel as well.
std::optional<userdesk::ui::LoginCredentials> TLoginDialog::execute() {
  std::optional<userdesk::ui::LoginCredentials> credentials;
  if (exec() == QDialog::Accepted)
    credentials =
        userdesk::ui::LoginCredentials{userdesk::toText(userName_->text()), password_->text()};
  userName_->clear();
  // The text shares the edit's buffer; once the edit lets go (setText also drops its undo
  // steps), the credentials hold it alone, or after Cancel nobody does and it is wiped here.
  QString typed = password_->text();
  password_->setText(QString());
  userdesk::wipe(typed);
  return credentials;
}

// The dialog has no parent and lives only for this call.
std::optional<userdesk::ui::LoginCredentials> TLoginDialog::login(
    const userdesk::Text& databaseName, const userdesk::Text& connectionString) {
  TLoginDialog dialog(databaseName, connectionString);
  return dialog.execute();
}
