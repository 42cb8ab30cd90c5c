// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QtTest>

#include "data/ado_table.h"
#include "main_window_fixture.h"
#include "support/sql_client.h"
#include "support/users_schema.h"
#include "ui/controls/db_check_box.h"
#include "ui/controls/db_edit.h"
#include "ui/controls/db_radio_group.h"
#include "ui/controls/group_button.h"
#include "ui/controls/label.h"
#include "ui/grid/db_grid.h"
#include "ui/navigator/db_navigator.h"
#include "ui/navigator/nav_button.h"

namespace userdesk::ui {

using test::MainWindowFixture;
using test::ScratchDatabase;

namespace {

// A control as the tests name it: its component name, or the text of a language button.
QString nameOf(const QWidget* widget) {
  // There is no focus widget while none of the application's windows is active. The placeholder
  // makes that case a readable mismatch instead of a null dereference.
  if (!widget) return QStringLiteral("(none)");
  // Language buttons are told apart by their text, so the expected lists hold captions such as
  // 繁體中文 next to component names.
  if (const auto* button = qobject_cast<const GroupButton*>(widget)) return button->text();
  return widget->objectName();
}

}  // namespace

// Keyboard focus in the main window, over a users table whose first row has languages 1 and
// whose second has none.
class TestMainWindowFocus : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    database_ = std::make_unique<ScratchDatabase>("userdesk_ui_focus");
    database_->sql().exec(test::usersTableDdl());
    database_->sql().exec(
        "INSERT INTO users VALUES (1, 'A1', '王小明', 'pw1', 1, 1), (2, 'A2', 'Bob', 'pw2', NULL, "
        "0)");
  }

  void cleanupTestCase() { database_.reset(); }

  // Every test starts with a new, active window on the first row. Waiting for activation matters
  // because QApplication::focusWidget() reports only focus inside the active window.
  void init() {
    fixture_ =
        std::make_unique<MainWindowFixture>(QString::fromStdString(database_->connectionString()));
    QVERIFY2(fixture_->errors.isEmpty(), qPrintable(fixture_->errors.join(u'\n')));
    // The tests move between records and read the language choice, which needs an open table.
    QVERIFY(window().ADOTable1->isActive());
    window().show();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
  }

  void cleanup() { fixture_.reset(); }

  // Does nothing itself: the activation in init() is the first one, and the focus is checked as it
  // left it.
  void firstActivationFocusesGrid() {
    QCOMPARE(nameOf(QApplication::focusWidget()), u"DBGrid1"_qs);
  }

  void laterActivationRestoresFocus() {
    window().DBEdit2->setFocus();
    // A second top-level window takes the activation away. It is a local, so it is gone again when
    // the test ends.
    QWidget other;
    other.show();
    other.activateWindow();
    // Without this wait the main window might never lose activation, and the test would pass
    // without restoring anything.
    QVERIFY(QTest::qWaitForWindowActive(&other));
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    QCOMPARE(nameOf(QApplication::focusWidget()), u"DBEdit2"_qs);
  }

  // Each row lists where the focus should be after each key press, so the length of the list also
  // sets the number of presses.
  void tabSequence_data() {
    QTest::addColumn<int>("recordNumber");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QStringList>("expected");
    // The grid stands twice at the end: the first press reaches it, and the second shows that a
    // plain Tab does not leave it. With languages 1 the group is entered at its chosen button,
    // 繁體中文.
    const QStringList withLanguage{u"DBEdit2"_qs,     u"DBEdit3"_qs, u"繁體中文"_qs,
                                   u"DBCheckBox1"_qs, u"DBGrid1"_qs, u"DBGrid1"_qs};
    // With no button chosen the whole radio group is passed over, and DBEdit3 leads straight to
    // the check box.
    const QStringList withoutLanguage{u"DBEdit2"_qs, u"DBEdit3"_qs, u"DBCheckBox1"_qs,
                                      u"DBGrid1"_qs, u"DBGrid1"_qs};
    QTest::newRow("languages 1, Tab") << 1 << u"DBEdit1"_qs << true << withLanguage;
    QTest::newRow("languages null, Tab") << 2 << u"DBEdit1"_qs << true << withoutLanguage;
    // Going backwards also ends in the grid, and Shift+Tab does not leave it either.
    QTest::newRow("languages 1, Shift+Tab")
        << 1 << u"DBCheckBox1"_qs << false
        << QStringList{u"繁體中文"_qs, u"DBEdit3"_qs, u"DBEdit2"_qs,
                       u"DBEdit1"_qs,  u"DBGrid1"_qs, u"DBGrid1"_qs};
    QTest::newRow("languages null, Shift+Tab")
        << 2 << u"DBCheckBox1"_qs << false
        << QStringList{u"DBEdit3"_qs, u"DBEdit2"_qs, u"DBEdit1"_qs, u"DBGrid1"_qs};
  }

  void tabSequence() {
    QFETCH(int, recordNumber);
    QFETCH(QString, start);
    QFETCH(bool, forward);
    QFETCH(QStringList, expected);
    // Has to come before the focus is set, because the record decides whether the radio group
    // takes part in the sequence.
    window().ADOTable1->setRecNo(recordNumber);
    // Looks the control up by object name, so a language button, which the tests know by its text,
    // cannot be used as a start.
    window().findChild<QWidget*>(start)->setFocus(Qt::MouseFocusReason);
    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
      // Each press goes to whichever widget has the focus at that moment, as real typing would, so
      // one wrong step affects all the later ones.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                      forward ? Qt::NoModifier : Qt::ShiftModifier);
      visited.append(nameOf(QApplication::focusWidget()));
    }
    QCOMPARE(visited, expected);
  }

  void tabWithCtrlOrAlt_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Ctrl+Tab in an edit")
        << u"DBEdit1"_qs << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Alt+Tab in an edit") << u"DBEdit1"_qs << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("Ctrl+Tab in the check box")
        << u"DBCheckBox1"_qs << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Alt+Shift+Tab in the grid")
        << u"DBGrid1"_qs << Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier);
  }

  // Tab moves the focus only when plain or with Shift. With Ctrl or Alt held, the control that
  // received the key must keep the focus.
  void tabWithCtrlOrAlt() {
    QFETCH(QString, control);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QWidget* widget = window().findChild<QWidget*>(control);
    widget->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(widget, Qt::Key_Tab, modifiers);
    QCOMPARE(nameOf(QApplication::focusWidget()), control);
  }

  // The language buttons pass the focus between them with the arrow keys, wrapping; moving onto
  // the other button is a click on it, which chooses it.
  void arrowKeysInLanguageChoice_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Right") << int(Qt::Key_Right);
    QTest::newRow("Down") << int(Qt::Key_Down);
    QTest::newRow("Left") << int(Qt::Key_Left);
    QTest::newRow("Up") << int(Qt::Key_Up);
  }

  void arrowKeysInLanguageChoice() {
    QFETCH(int, key);
    // Creation order is assumed here: buttons[0] is 繁體中文 and buttons[1] is 簡體中文, as the checks
    // below confirm.
    const QList<GroupButton*> buttons = window().DBRadioGroup1->findChildren<GroupButton*>();
    // The first row has languages 1, which is button 0. The presses below count from that state.
    QCOMPARE(window().DBRadioGroup1->itemIndex(), 0);
    buttons[0]->setFocus(Qt::TabFocusReason);
    // With only two buttons the next and the previous are the same one, so all four arrow keys
    // share one expected result.
    QTest::keyClick(buttons[0], Qt::Key(key));
    QCOMPARE(nameOf(QApplication::focusWidget()), u"簡體中文"_qs);
    QCOMPARE(window().DBRadioGroup1->itemIndex(), 1);
    // The second press goes on past the end, or the beginning, and so tests the wrapping.
    QTest::keyClick(buttons[1], Qt::Key(key));
    QCOMPARE(nameOf(QApplication::focusWidget()), u"繁體中文"_qs);
    // Drops any edit that choosing a button has started, so the row shared with the other tests
    // keeps languages 1.
    window().ADOTable1->cancel();
  }

  void arrowKeysInGroupBox_data() {
    QTest::addColumn<int>("key");
    // Row names come from the key itself, for example "Left". The temporary strings live until the
    // end of the full expression, long enough for addRow() to format them.
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down})
      QTest::addRow("%s", QKeySequence(key).toString().toLatin1().constData()) << int(key);
  }

  // Unlike the language buttons, the check box has nowhere to pass the focus to, so an arrow key
  // must leave it in place.
  void arrowKeysInGroupBox() {
    QFETCH(int, key);
    window().DBCheckBox1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window().DBCheckBox1, Qt::Key(key));
    QCOMPARE(nameOf(QApplication::focusWidget()), u"DBCheckBox1"_qs);
  }

  void navigatorNeverTakesFocus() {
    window().DBEdit2->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(window().DBNavigator1->button(NavigateButton::nbNext), Qt::LeftButton);
    // Proves that the click really worked the navigator. Otherwise an ignored click would also
    // leave the focus unchanged.
    QCOMPARE(window().ADOTable1->recNo(), 2);
    QCOMPARE(nameOf(QApplication::focusWidget()), u"DBEdit2"_qs);
    // Tab must continue from the edit as if the navigator had not been touched.
    QTest::keyClick(window().DBEdit2, Qt::Key_Tab);
    QCOMPARE(nameOf(QApplication::focusWidget()), u"DBEdit3"_qs);
  }

  void labelsNeverPassFocus_data() {
    QTest::addColumn<QString>("label");
    QTest::newRow("Label1") << u"Label1"_qs;
    QTest::newRow("Label2") << u"Label2"_qs;
    QTest::newRow("Label3") << u"Label3"_qs;
  }

  void labelsNeverPassFocus() {
    QFETCH(QString, label);
    // The starting point is the focus given by the first activation. The checks below mean nothing
    // if the grid does not have it already.
    QCOMPARE(nameOf(QApplication::focusWidget()), u"DBGrid1"_qs);
    QTest::mouseClick(window().findChild<TLabel*>(label), Qt::LeftButton);
    QCOMPARE(nameOf(QApplication::focusWidget()), u"DBGrid1"_qs);
    // Tries each letter as an Alt shortcut, since a label with a mnemonic could hand the focus to
    // another control. Checking inside the loop stops at the first letter that moves it.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      QTest::keyClick(&window(), letter, Qt::AltModifier);
      QCOMPARE(nameOf(QApplication::focusWidget()), u"DBGrid1"_qs);
    }
  }

 private:
  TForm1& window() { return *fixture_->window; }

  // The window connects to this database, so it is declared first and destroyed last.
  std::unique_ptr<ScratchDatabase> database_;
  std::unique_ptr<MainWindowFixture> fixture_;
};

}  // namespace userdesk::ui

QTEST_MAIN(userdesk::ui::TestMainWindowFocus)
#include "tst_main_window_focus.moc"
