// SPDX-License-Identifier: MIT
#include "ui/dialogs/login_dialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace userdesk::ui {

using namespace data;

namespace {

// The User ID=root entry matters to the tests below: it makes the dialog propose "root" and put
// the focus in the password box, which the rows that press Enter or compare credentials rely on.
// The doubled quotes are part of the string itself.
const QByteArray kDefaultConnectionString =
    "Provider=MySqlProv.3.0;Data Source=test;Integrated Security=\"\";Password=\"\";"
    "User ID=root;Location=localhost;Extended Properties=\"\"";

// Finds a descendant at any depth by object name and widget type. A missing name and a name on a
// widget of another type both end in qFatal, which aborts the run, so callers use the result
// without a null check.
template <class T>
T* child(QWidget* dialog, const char* name) {
  T* widget = dialog->findChild<T*>(QLatin1String(name));
  if (!widget) qFatal("no child %s", name);
  return widget;
}

// What a user does to the open dialog.
using Action = std::function<void(TLoginDialog&)>;

}  // namespace

// Checks the login dialog from the outside: its fixed layout, the user name it proposes from a
// connection string, its keyboard handling and the credentials it hands back. Each test opens a
// dialog of its own, so no state passes between tests and they can run in any order. Slots ending
// in _data supply the rows for the slot of the same name. Widgets are reached by object name, so
// renaming one in the dialog breaks these tests.
class TestLoginDialog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void frameAndTexts() {
    TLoginDialog dialog("ADOConnection1", kDefaultConnectionString);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Database Login"));
    QCOMPARE(dialog.size(), QSize(273, 147));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    // Integer division truncates the expected corner: on an 800 x 600 screen it is (527 / 2, 453 /
    // 2) = (263, 226).
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // No window manager reports a frame here, so the client area itself is centred.
    QCOMPARE(dialog.geometry().topLeft(),
             QPoint((screen.width() - 273) / 2, (screen.height() - 147) / 2));
    QCOMPARE(child<QLabel>(&dialog, "Label3")->text(), QStringLiteral("Database:"));
    QCOMPARE(child<QLabel>(&dialog, "DatabaseName")->text(), QStringLiteral("ADOConnection1"));
    // text() returns the ampersand that marks the accelerator, so it belongs in the expected
    // string; tabOrderAndAccelerators presses the matching keys.
    QCOMPARE(child<QLabel>(&dialog, "Label1")->text(), QStringLiteral("&User Name:"));
    QCOMPARE(child<QLabel>(&dialog, "Label2")->text(), QStringLiteral("&Password:"));
    QCOMPARE(child<QPushButton>(&dialog, "OKButton")->text(), QStringLiteral("&OK"));
    QVERIFY(child<QPushButton>(&dialog, "OKButton")->isDefault());
    QCOMPARE(child<QPushButton>(&dialog, "CancelButton")->text(), QStringLiteral("Cancel"));
  }

  // Positions are relative to the named parent, not to the dialog. Label1 at (8, 8) in Panel1,
  // which is at (2, 31) in Panel, which is at (8, 7), lies at (18, 46) in the dialog.
  void geometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");  // an empty size: only the position is fixed

    QTest::newRow("Panel") << "Panel"
                           << "LoginDialog" << QRect(8, 7, 257, 98);
    QTest::newRow("Label3") << "Label3"
                            << "Panel" << QRect(10, 6, 0, 0);
    QTest::newRow("DatabaseName") << "DatabaseName"
                                  << "Panel" << QRect(91, 6, 0, 0);
    QTest::newRow("Bevel") << "Bevel"
                           << "Panel" << QRect(1, 24, 254, 2);
    QTest::newRow("Panel1") << "Panel1"
                            << "Panel" << QRect(2, 31, 253, 65);
    QTest::newRow("Label1") << "Label1"
                            << "Panel1" << QRect(8, 8, 0, 0);
    QTest::newRow("Label2") << "Label2"
                            << "Panel1" << QRect(8, 36, 0, 0);
    QTest::newRow("UserName") << "UserName"
                              << "Panel1" << QRect(86, 5, 153, 21);
    QTest::newRow("Password") << "Password"
                              << "Panel1" << QRect(86, 33, 153, 21);
    QTest::newRow("OKButton") << "OKButton"
                              << "LoginDialog" << QRect(109, 114, 75, 25);
    // The right edge, 190 + 75 = 265, lines up with the panel's, 8 + 257 = 265.
    QTest::newRow("CancelButton") << "CancelButton"
                                  << "LoginDialog" << QRect(190, 114, 75, 25);
  }

  void geometry() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    TLoginDialog dialog("ADOConnection1", kDefaultConnectionString);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Looked up as a plain QWidget because the rows mix labels, edits, buttons and panels.
    auto* widget = dialog.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->pos(), geometry.topLeft());
    if (!geometry.size().isEmpty()) QCOMPARE(widget->size(), geometry.size());
    // Labels have no fixed size in the table because theirs depends on the font; they must fit
    // their text exactly. For DatabaseName this holds only while the name stays below the width at
    // which it is cut.
    if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->size(), label->sizeHint());
  }

  void databaseNameWidthRule() {
    // Natural widths below 166 (91 + width short of the panel's 257) are kept; from 166 on
    // the label is cut to 257 - 91 - 5 = 161.
    QLabel probe;
    // Measures text with a label outside the dialog, so the expected widths follow whatever font
    // the test machine uses. The probe and the dialog's label must therefore share a font.
    const auto naturalWidth = [&probe](const QString& text) {
      probe.setText(text);
      return probe.sizeHint().width();
    };
    // Grows the text to the last width below 166; one more W then reaches the limit. With an A of
    // 10 pixels and a W of 11, fits stops at 10 + 14 * 11 = 164 and reaches is 175.
    QString fits = QStringLiteral("A");
    while (naturalWidth(fits + u'W') < 166) fits += u'W';
    const QString reaches = fits + u'W';
    const QString longName = QString(60, u'W');
    // If the A alone were already 166 wide, the loop would not run; this check reports that before
    // any dialog is compared.
    QVERIFY(naturalWidth(fits) < 166);
    QVERIFY(naturalWidth(reaches) >= 166);

    // The width is not monotonic at the limit: a natural 165 stays 165, while 166 drops to 161.
    const struct {
      QString name;
      int expectedWidth;
    } cases[] = {{QStringLiteral("ADOConnection1"), naturalWidth(QStringLiteral("ADOConnection1"))},
                 {fits, naturalWidth(fits)},
                 {reaches, 161},
                 {longName, 161}};
    for (const auto& c : cases) {
      TLoginDialog dialog(toText(c.name), kDefaultConnectionString);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      QCOMPARE(child<QLabel>(&dialog, "DatabaseName")->width(), c.expectedWidth);
    }
  }

  // The focus follows from the proposal: with a user name proposed only the password is left to
  // type, so it gets the focus; without one, the user name does.
  void proposalAndFocus_data() {
    QTest::addColumn<QByteArray>("connectionString");
    QTest::addColumn<QString>("proposal");
    QTest::addColumn<QString>("focused");

    QTest::newRow("default") << kDefaultConnectionString << "root"
                             << "Password";
    // The key matches in any letter case, while the value keeps its own.
    QTest::newRow("capitals") << QByteArray("Provider=MySqlProv.3.0;USER ID=Admin;Location=x")
                              << "Admin"
                              << "Password";
    QTest::newRow("lower case") << QByteArray("user id=mary;Data Source=test") << "mary"
                                << "Password";
    QTest::newRow("no User ID") << QByteArray("Provider=MySqlProv.3.0;Data Source=test") << ""
                                << "UserName";
    // The end of the string closes the value just as a semicolon does.
    QTest::newRow("value at the end") << QByteArray("Data Source=test;User ID=kim") << "kim"
                                      << "Password";
    // A key with an empty value behaves like a missing key.
    QTest::newRow("empty value") << QByteArray("User ID=;Data Source=test") << ""
                                 << "UserName";
    QTest::newRow("first occurrence") << QByteArray("User ID=a;User ID=b") << "a"
                                      << "Password";
    QTest::newRow("empty string") << QByteArray() << ""
                                  << "UserName";
  }

  void proposalAndFocus() {
    QFETCH(QByteArray, connectionString);
    QFETCH(QString, proposal);
    QFETCH(QString, focused);
    TLoginDialog dialog("ADOConnection1", connectionString);
    dialog.show();
    // Waits for activation, not mere exposure, because QApplication::focusWidget() is null until a
    // window of the application is active.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(child<QLineEdit>(&dialog, "UserName")->text(), proposal);
    QCOMPARE(child<QLineEdit>(&dialog, "Password")->text(), QString());
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
  }

  void typingIsLimitedTo31Characters_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user name") << "UserName" << QString(31, u'u');
    QTest::newRow("password shows stars") << "Password" << QString(31, u'*');
  }

  void typingIsLimitedTo31Characters() {
    QFETCH(QString, edit);
    QFETCH(QString, shown);
    // The empty connection string leaves the user name without a proposal, so all 31 characters
    // come from typing.
    TLoginDialog dialog("ADOConnection1", "");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* lineEdit = child<QLineEdit>(&dialog, edit.toLatin1().constData());
    lineEdit->setFocus();
    // Sends 40 keys, of which the last 9 must be dropped. text() shows what is held and
    // displayText() what is seen, so the password row checks both the limit and the masking.
    QTest::keyClicks(lineEdit, QString(40, u'u'));
    QCOMPARE(lineEdit->text(), QString(31, u'u'));
    QCOMPARE(lineEdit->displayText(), shown);
  }

  void tabOrderAndAccelerators() {
    TLoginDialog dialog("ADOConnection1", kDefaultConnectionString);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Starting on OK, four Tabs go round the whole circle and end on OK again, so the Alt+U below
    // really has to move the focus.
    child<QWidget>(&dialog, "OKButton")->setFocus();
    for (const char* next : {"CancelButton", "UserName", "Password", "OKButton"}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(next));
    }
    QTest::keyClick(&dialog, Qt::Key_U, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("UserName"));
    QTest::keyClick(&dialog, Qt::Key_P, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Password"));
  }

  void okAndCancel_data() {
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("accepted");

    // Each action is wrapped in Action explicitly because the streamed type must match the
    // column's type, and a bare lambda has a type of its own.
    QTest::newRow("Enter in the password box") << Action([](TLoginDialog&) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }) << true;
    QTest::newRow("click OK") << Action([](TLoginDialog& d) {
      QTest::mouseClick(child<QPushButton>(&d, "OKButton"), Qt::LeftButton);
    }) << true;
    QTest::newRow("Alt+O") << Action([](TLoginDialog& d) {
      QTest::keyClick(&d, Qt::Key_O, Qt::AltModifier);
    }) << true;
    QTest::newRow("Esc") << Action([](TLoginDialog&) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }) << false;
    QTest::newRow("click Cancel") << Action([](TLoginDialog& d) {
      QTest::mouseClick(child<QPushButton>(&d, "CancelButton"), Qt::LeftButton);
    }) << false;
    QTest::newRow("close box") << Action([](TLoginDialog& d) { d.close(); }) << false;
    // A focused Cancel button takes Enter itself, ahead of the default OK button.
    QTest::newRow("Enter on Cancel") << Action([](TLoginDialog& d) {
      child<QWidget>(&d, "CancelButton")->setFocus();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }) << false;
  }

  void okAndCancel() {
    QFETCH(Action, action);
    QFETCH(bool, accepted);
    TLoginDialog dialog("ADOConnection1", kDefaultConnectionString);
    auto* userName = child<QLineEdit>(&dialog, "UserName");
    auto* password = child<QLineEdit>(&dialog, "Password");
    // execute() blocks until the dialog closes, so the user's part is queued first and runs inside
    // the dialog's event loop. The references it captures outlive it, since execute() returns
    // before this function does.
    QTimer::singleShot(0, &dialog, [&] {
      QVERIFY(QTest::qWaitForWindowActive(&dialog));
      QTest::keyClicks(password, QStringLiteral("s3cret"));
      action(dialog);
    });
    const std::optional<LoginCredentials> credentials = dialog.execute();
    QCOMPARE(credentials.has_value(), accepted);
    if (accepted) {
      QCOMPARE(credentials->userName, QByteArray("root"));
      QCOMPARE(credentials->password, QStringLiteral("s3cret"));
    }
    // Both edits are emptied whether the dialog was accepted or cancelled. The user name started
    // as "root" and the password was typed, so empty text proves the clearing, and the returned
    // credentials must not depend on the edits.
    QVERIFY(userName->text().isEmpty());
    QVERIFY(password->text().isEmpty());
  }

  void emptyPasswordIsAccepted() {
    // login() creates the dialog itself, so the test has no pointer to it and finds it as the
    // active modal widget once its event loop runs.
    QTimer::singleShot(0, [] {
      QWidget* dialog = QApplication::activeModalWidget();
      QVERIFY(dialog);
      QVERIFY(QTest::qWaitForWindowActive(dialog));
      QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    });
    const auto credentials = TLoginDialog::login("ADOConnection1", kDefaultConnectionString);
    // An empty password still yields credentials; only a cancelled dialog yields none.
    QVERIFY(credentials.has_value());
    QCOMPARE(credentials->userName, QByteArray("root"));
    QCOMPARE(credentials->password, QString());
  }
};

}  // namespace userdesk::ui

// Creates the application object and runs the slots. The moc include after it is needed because a
// Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(userdesk::ui::TestLoginDialog)
#include "tst_login_dialog.moc"
