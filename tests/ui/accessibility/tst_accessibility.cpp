// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QApplication>
#include <QtTest>

#include "data/ado_table.h"
#include "data/field.h"
#include "main_window_fixture.h"
#include "support/sql_client.h"
#include "support/users_schema.h"
#include "ui/controls/db_check_box.h"
#include "ui/controls/db_edit.h"
#include "ui/controls/db_radio_group.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_button.h"
#include "ui/controls/label.h"
#include "ui/grid/db_grid.h"
#include "ui/navigator/db_navigator.h"
#include "ui/navigator/nav_button.h"

namespace userdesk::ui {

using test::MainWindowFixture;
using test::ScratchDatabase;

namespace {

// Checks what assistive technology gets from the main window: the roles, names, descriptions and
// states of its controls, the grid as a table, and the keys that reach everything. One scratch
// database serves the whole run, while init() and cleanup() give each test, and each row of test
// data, a new window over it. The tests therefore share the stored rows: the last one posts a
// change, and the earlier ones count on the original values. Most expected texts follow from the
// rows built in initTestCase().
constexpr int kRows = 60;

QAccessibleInterface* accessible(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// Follows focusChild from the window to the innermost focused object, which is a grid cell or,
// while one is open, the editor inside it. The walk stops at an object that has no focused child
// or names itself, which would otherwise loop forever.
QAccessibleInterface* focused(QWidget* window) {
  QAccessibleInterface* iface = accessible(window);
  while (iface) {
    QAccessibleInterface* child = iface->focusChild();
    if (!child || child == iface) return iface;
    iface = child;
  }
  return iface;
}

}  // namespace

// The main window as a screen reader sees it through Qt's accessibility interfaces, over a users
// table of more rows than the grid shows.
class TestAccessibility : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Row 7 is inserted as (7, 'A7', 'N7', 'secret7', 1, 1). The INSERT names no columns, so the
  // values must keep the order and number of the columns in the schema script.
  void initTestCase() {
    database_ = std::make_unique<ScratchDatabase>("userdesk_ui_accessibility");
    database_->sql().exec(test::usersTableDdl());
    std::string values;
    for (int i = 1; i <= kRows; ++i) {
      values += (i > 1 ? "," : "") + std::string("(") + std::to_string(i) + ", 'A" +
                std::to_string(i) + "', 'N" + std::to_string(i) + "', 'secret" + std::to_string(i) +
                "', 1, 1)";
    }
    database_->sql().exec("INSERT INTO users VALUES " + values);
  }

  // cleanup() has already destroyed the last window when this runs, so the program no longer uses
  // the database being dropped.
  void cleanupTestCase() { database_.reset(); }

  void init() {
    fixture_ =
        std::make_unique<MainWindowFixture>(QString::fromStdString(database_->connectionString()));
    // Errors the fixture collected while opening the window stop the test here with their text,
    // before they can show up as puzzling failures further on.
    QVERIFY2(fixture_->errors.isEmpty(), qPrintable(fixture_->errors.join(u'\n')));
    window().show();
    // Keyboard focus goes to a widget only in an active window, and the tests below send their
    // keys to the focused widget.
    QVERIFY(QTest::qWaitForWindowActive(&window()));
  }

  void cleanup() { fixture_.reset(); }

  // Each row names a control and what it should report. The description defaults to empty, so a
  // control that exposes one without its row saying so fails as well.
  void rolesAndNames_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    const auto row = [](const char* control, QAccessible::Role role, const QString& name,
                        const QString& description = {}) {
      // The role is stored as int to match its column, because QFETCH needs the exact type the
      // column was declared with.
      QTest::newRow(control) << QString::fromLatin1(control) << int(role) << name << description;
    };
    row("Form1", QAccessible::Window, u"Velmora+MySql 4.0+ADO+MyOleDb 測試"_qs);
    row("Label1", QAccessible::StaticText, u"使用者帳號"_qs);
    row("DBGrid1", QAccessible::Table, QString());
    row("DBEdit1", QAccessible::EditableText, u"使用者帳號"_qs, u"browse"_qs);
    row("DBEdit2", QAccessible::EditableText, u"姓名"_qs, u"browse"_qs);
    row("DBEdit3", QAccessible::EditableText, u"密碼"_qs, u"browse"_qs);
    row("DBRadioGroup1", QAccessible::Grouping, u"語系選擇"_qs);
    row("button0", QAccessible::RadioButton, u"繁體中文"_qs, u"browse"_qs);
    row("button1", QAccessible::RadioButton, u"簡體中文"_qs, u"browse"_qs);
    row("GroupBox1", QAccessible::Grouping, u"興趣"_qs);
    row("DBCheckBox1", QAccessible::CheckBox, u"旅遊"_qs, u"browse"_qs);
    row("nbFirst", QAccessible::Button, u"First record"_qs, u"Alt+F"_qs);
    row("nbPost", QAccessible::Button, u"Post edit"_qs, u"Alt+S"_qs);
    row("nbDelete", QAccessible::Button, u"Delete record"_qs, u"Alt+-"_qs);
    row("nbRefresh", QAccessible::Button, u"Refresh data"_qs, u"F5"_qs);
  }

  void rolesAndNames() {
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, description);
    // findChild searches only below the window, so the window itself is picked by hand.
    QObject* object = control == u"Form1"_qs ? &window() : nullptr;
    // The radio buttons are taken from their group by the last digit of the name: button1 is the
    // second button.
    if (control.startsWith(u"button"_qs))
      object = window().DBRadioGroup1->buttons().value(control.back().digitValue());
    if (!object) object = window().findChild<QObject*>(control);
    // A control that was renamed or removed fails here, before its null pointer can be used.
    QVERIFY(object);
    QAccessibleInterface* iface = accessible(object);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Description), description);
  }

  // Typing into an edit starts an edit, so it is read-only only while the table is closed; the
  // password's text never shows, not in its value nor in its text.
  void editsReadOnlyAndPassword() {
    // The widget's own read-only flag is set while the table is merely being browsed, yet the
    // accessible state must say editable. A screen reader told otherwise would announce a field
    // that cannot be changed.
    for (TDBEdit* edit : {window().DBEdit1, window().DBEdit2, window().DBEdit3}) {
      QVERIFY(edit->isReadOnly());
      QVERIFY(!accessible(edit)->state().readOnly);
      QVERIFY(accessible(edit)->state().editable);
    }
    QAccessibleInterface* password = accessible(window().DBEdit3);
    QVERIFY(password->state().passwordEdit);
    // The first row's password is "secret1", so its seven characters show as seven asterisks.
    QCOMPARE(password->text(QAccessible::Value), u"*******"_qs);
    // A text interface would offer the characters by another route, so the password edit must have
    // none.
    QCOMPARE(password->textInterface(), nullptr);
    window().DBEdit3->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(window().DBEdit3, u"xyz"_qs);
    // The typed text has replaced the old password and not been added to it, which is why three
    // asterisks follow.
    QCOMPARE(window().DBEdit3->text(), u"xyz"_qs);
    QCOMPARE(password->text(QAccessible::Value), u"***"_qs);

    // With the table closed, typing can no longer start an edit, and the accessible state turns
    // read-only.
    window().ADOTable1->close();
    QVERIFY(accessible(window().DBEdit1)->state().readOnly);
  }

  // Rows far from the grid's window are read one at a time, without holding the rows between.
  void gridTable() {
    QAccessibleTableInterface* table = accessible(window().DBGrid1)->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), kRows);
    QCOMPARE(table->columnCount(), 2);
    QAccessibleInterface* title =
        table->cellAt(0, 1)->tableCellInterface()->columnHeaderCells().value(0);
    QVERIFY(title);
    QCOMPARE(title->role(), QAccessible::ColumnHeader);
    QCOMPARE(title->text(QAccessible::Name), u"姓名"_qs);
    QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Name), u"A1"_qs);
    // Taken after the first rows were read, so that the check below measures only what reaching
    // the far row adds.
    const std::size_t held = window().ADOTable1->bufferedRowCount();
    // Rows count from 0, so index 58 is the 59th record and its second column holds N59. The cell
    // can be read although it is scrolled out of view, and it says so by being invisible.
    QCOMPARE(table->cellAt(kRows - 2, 1)->text(QAccessible::Name), u"N59"_qs);
    QVERIFY(table->cellAt(kRows - 2, 1)->state().invisible);
    // One more row may be held after the read. Loading all the rows up to the 59th would go past
    // this limit.
    QVERIFY(window().ADOTable1->bufferedRowCount() <= held + 1);
    // The last valid index is 59; one past it must give no cell at all.
    QCOMPARE(table->cellAt(kRows, 0), nullptr);
  }

  // The current cell is the focused object; a move makes the new cell the focus and selection.
  void currentCellFollowsMoves() {
    QAccessibleInterface* current = focused(&window());
    QCOMPARE(current->role(), QAccessible::Cell);
    QCOMPARE(current->text(QAccessible::Name), u"A1"_qs);
    QVERIFY(current->state().focused);
    // Down and Right lead from cell (0, 0) to (1, 1): the second record's name, N2, and not its
    // account, A2.
    QTest::keyClick(window().DBGrid1, Qt::Key_Down);
    QTest::keyClick(window().DBGrid1, Qt::Key_Right);
    current = focused(&window());
    QCOMPARE(current->text(QAccessible::Name), u"N2"_qs);
    QCOMPARE(current->tableCellInterface()->rowIndex(), 1);
    QCOMPARE(current->tableCellInterface()->columnIndex(), 1);
    QVERIFY(current->state().focused && current->state().selected);
    // The cell that was left must give up its selection, or two cells would be reported as
    // selected.
    QVERIFY(!table(0, 0)->state().selected);
  }

  // The row's state is spoken with its header and the focused controls' description; typing in
  // the grid shows the editor as the cell's child.
  void stateAfterTyping() {
    QAccessibleTableInterface* table = accessible(window().DBGrid1)->tableInterface();
    // A lambda, so that each check asks for the header again and sees the state at that moment.
    auto header = [&] {
      return table->cellAt(0, 0)->tableCellInterface()->rowHeaderCells().value(0)->text(
          QAccessible::Name);
    };
    QCOMPARE(header(), u"browse"_qs);
    QTest::keyClicks(window().DBGrid1, u"Z"_qs);
    // The row header reports the change as soon as the editor holds typed text.
    QCOMPARE(header(), u"edit, changed, not posted"_qs);
    QAccessibleInterface* current = focused(&window());
    QCOMPARE(current->role(), QAccessible::EditableText);
    // Focus is now in the editor, so the cell is its parent, and the cell's name already follows
    // the typed Z.
    QCOMPARE(current->parent()->role(), QAccessible::Cell);
    QCOMPARE(current->parent()->text(QAccessible::Name), u"Z"_qs);
    // The other controls say only "edit" until Return closes the editor's input; after that they
    // report the change too.
    QCOMPARE(accessible(window().DBEdit2)->text(QAccessible::Description), u"edit"_qs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(accessible(window().DBEdit2)->text(QAccessible::Description),
             u"edit, changed, not posted"_qs);
    // It takes two Escape presses from here until the header and the edits both say "browse"
    // again. The change is not posted, so the later tests still find the original rows.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(header(), u"browse"_qs);
    QCOMPARE(accessible(window().DBEdit2)->text(QAccessible::Description), u"browse"_qs);
  }

  // F6 and Shift+F6 leave the grid for the next or previous tab stop and come back from
  // anywhere; the navigator's keys act without taking the focus.
  void keyboardReachesEverything() {
    // Looks up the focused widget on each call, since nearly every key below moves the focus.
    auto focusName = [] { return QApplication::focusWidget()->objectName(); };
    QCOMPARE(focusName(), u"DBGrid1"_qs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QCOMPARE(focusName(), u"DBEdit1"_qs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), u"DBEdit2"_qs);
    // From a control other than the grid, F6 returns to the grid and does not go on to the next
    // tab stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QCOMPARE(focusName(), u"DBGrid1"_qs);
    // Backwards from the grid the order wraps round, so the previous stop is the last control of
    // the form.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    QCOMPARE(focusName(), u"DBCheckBox1"_qs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    QCOMPARE(focusName(), u"DBGrid1"_qs);

    // The steps run in order and each starts where the one before ended: last record 60, prior 59,
    // first 1, next 2. The edit, the cancel and the refresh then stay on record 2. An insert has
    // no record number and reports -1, and cancelling it must lead back to record 2.
    const struct {
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      int recNo;
      data::DataSetState state;
    } steps[] = {
        {Qt::Key_L, Qt::AltModifier, kRows, data::DataSetState::Browse},
        {Qt::Key_P, Qt::AltModifier, kRows - 1, data::DataSetState::Browse},
        {Qt::Key_F, Qt::AltModifier, 1, data::DataSetState::Browse},
        {Qt::Key_N, Qt::AltModifier, 2, data::DataSetState::Browse},
        {Qt::Key_E, Qt::AltModifier, 2, data::DataSetState::Edit},
        {Qt::Key_C, Qt::AltModifier, 2, data::DataSetState::Browse},
        {Qt::Key_I, Qt::AltModifier, -1, data::DataSetState::Insert},
        {Qt::Key_C, Qt::AltModifier, 2, data::DataSetState::Browse},
        {Qt::Key_F5, Qt::NoModifier, 2, data::DataSetState::Browse},
    };
    for (const auto& step : steps) {
      QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
      QCOMPARE(window().ADOTable1->recNo(), step.recNo);
      QCOMPARE(window().ADOTable1->state(), step.state);
      // Checked after every step, because a navigator button that took the focus would leave the
      // user outside the grid.
      QCOMPARE(focusName(), u"DBGrid1"_qs);
    }
    window().DBEdit2->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(window().DBEdit2, u"Q"_qs);
    // The post is asked for while the focus is still in the edit, so the typed Q has to reach the
    // field without the usual loss of focus. The checks below confirm that it was stored and that
    // the focus stayed.
    QTest::keyClick(window().DBEdit2, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(window().ADOTable1->state(), data::DataSetState::Browse);
    QCOMPARE(window().ADOTable1name->displayText(), data::Text("Q"));
    QCOMPARE(focusName(), u"DBEdit2"_qs);
  }

 private:
  // Valid only between init() and cleanup(), since the fixture that owns the window is empty
  // outside them.
  TForm1& window() { return *fixture_->window; }
  // Asks for the cell anew on each call, so a check after a move sees the current state.
  QAccessibleInterface* table(int row, int column) {
    return accessible(window().DBGrid1)->tableInterface()->cellAt(row, column);
  }

  // Declared before the fixture and so destroyed after it: the window goes first, then the
  // database it is connected to.
  std::unique_ptr<ScratchDatabase> database_;
  std::unique_ptr<MainWindowFixture> fixture_;
};

}  // namespace userdesk::ui

// Supplies main() with a QApplication and runs the private slots in the order they are declared.
// The .moc include is needed because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(userdesk::ui::TestAccessibility)
#include "tst_accessibility.moc"
