// SPDX-License-Identifier: MIT
#include <QtTest>

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>

#include "data/ado_table.h"
#include "data/data_source.h"
#include "data/field.h"
#include "main_window_fixture.h"
#include "reporting_application.h"
#include "support/sql_client.h"
#include "support/users_schema.h"
#include "ui/controls/db_check_box.h"
#include "ui/controls/db_edit.h"
#include "ui/controls/db_radio_group.h"
#include "ui/controls/group_button.h"
#include "ui/grid/db_grid.h"
#include "ui/navigator/db_navigator.h"
#include "ui/navigator/nav_button.h"

namespace userdesk::ui {

using namespace data;

using test::MainWindowFixture;
using test::ScratchDatabase;
using test::SqlValue;

namespace {

// Types text one character at a time, as a keyboard or an input method's key would.
void type(QWidget* widget, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype length = text[i].isHighSurrogate() ? 2 : 1;
    const QString character = text.mid(i, length);
    i += length - 1;
    const char latin = character.size() == 1 ? character[0].toLatin1() : 0;
    if (latin >= 'a' && latin <= 'z')
      QTest::keyClick(widget, latin);
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, character, Qt::NoModifier);
  }
}

QString repeated(const QString& text, int times) {
  QString result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

}  // namespace

// The three edits, the language choice and the check box: what the user types, clicks and
// pastes is written into the row and stored; nothing shown is dropped.
class TestDetailEditors : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    database_ = std::make_unique<ScratchDatabase>("userdesk_ui_editors");
    database_->sql().exec(test::usersTableDdl());
  }

  void cleanupTestCase() { database_.reset(); }

  void init() {
    database_->sql().exec("DROP TRIGGER IF EXISTS refuse");
    database_->sql().exec("DELETE FROM users");
    database_->sql().exec(
        "INSERT INTO users VALUES (1, 'A1', '王小明', 'pw1', 1, 1), (2, 'A2', 'Bob', 'secret', 0, "
        "0)");
    openWindow();
  }

  void cleanup() { fixture_.reset(); }

  void typedTextIsStored_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("finish");
    QTest::addColumn<QString>("column");
    QTest::newRow("number, posted") << u"DBEdit1"_qs << u"n9"_qs << u"post"_qs << u"number"_qs;
    QTest::newRow("Chinese name, moved away")
        << u"DBEdit2"_qs << u"李四"_qs << u"next"_qs << u"name"_qs;
    QTest::newRow("password, Tab then post")
        << u"DBEdit3"_qs << u"abc"_qs << u"tab"_qs << u"password"_qs;
  }

  // Typing starts the edit; the text reaches the server by Post, by a move, or by Tab and Post.
  void typedTextIsStored() {
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QString, finish);
    QFETCH(QString, column);
    TDBEdit* control = window().findChild<TDBEdit*>(edit);
    QVERIFY(control->isReadOnly());
    focus(control);
    QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);  // select all: no change
    QCOMPARE(table().state(), DataSetState::Browse);
    type(control, text);
    QCOMPARE(table().state(), DataSetState::Edit);
    QCOMPARE(control->text(), text);
    if (edit == u"DBEdit3") QCOMPARE(control->displayText(), QString(text.size(), u'*'));
    if (finish == u"tab") {
      QTest::keyClick(control, Qt::Key_Tab);
      QVERIFY(!control->hasFocus());
      QCOMPARE(control->field()->displayText(), toText(text));
      click(NavigateButton::nbPost);
    } else {
      click(finish == u"post" ? NavigateButton::nbPost : NavigateButton::nbNext);
    }
    QVERIFY2(fixture_->errors.isEmpty(), qPrintable(fixture_->errors.join(u'\n')));
    QCOMPARE(table().state(), DataSetState::Browse);
    QCOMPARE(stored(1, column), SqlValue(text.toStdString()));
  }

  void inputStopsAtTheFieldSize_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("shown");
    const QString latin32 = repeated(u"a"_qs, 32);
    const QString chinese32 = repeated(u"王"_qs, 32);
    QTest::newRow("number: 32 letters typed")
        << u"DBEdit1"_qs << u"type"_qs << latin32 << latin32.left(31);
    QTest::newRow("number: 32 Chinese characters typed")
        << u"DBEdit1"_qs << u"type"_qs << chinese32 << chinese32.left(31);
    QTest::newRow("name: 14 letters typed")
        << u"DBEdit2"_qs << u"type"_qs << latin32.left(14) << latin32.left(13);
    QTest::newRow("name: 14 Chinese characters typed")
        << u"DBEdit2"_qs << u"type"_qs << chinese32.left(14) << chinese32.left(13);
    QTest::newRow("name: 20 Chinese characters pasted")
        << u"DBEdit2"_qs << u"paste"_qs << repeated(u"測試"_qs, 10)
        << repeated(u"測試"_qs, 7).left(13);
    QTest::newRow("name: characters outside the basic plane pasted, cut whole")
        << u"DBEdit2"_qs << u"paste"_qs << repeated(u"😀"_qs, 14) << repeated(u"😀"_qs, 13);
    QTest::newRow("password: 32 letters pasted")
        << u"DBEdit3"_qs << u"paste"_qs << latin32 << latin32.left(31);
  }

  // The limit is the field's size in characters, whatever the script; what is shown is stored.
  void inputStopsAtTheFieldSize() {
    QFETCH(QString, edit);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, shown);
    TDBEdit* control = window().findChild<TDBEdit*>(edit);
    focus(control);
    QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(control, Qt::Key_Delete);
    if (how == u"type") {
      type(control, input);
    } else {
      QGuiApplication::clipboard()->setText(input);
      QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(control->text(), shown);
    click(NavigateButton::nbPost);
    QVERIFY2(fixture_->errors.isEmpty(), qPrintable(fixture_->errors.join(u'\n')));
    const QString column = control->dataField();
    QCOMPARE(stored(1, column), SqlValue(shown.toStdString()));
  }

  void hostileTextIsStoredAsShown_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::newRow("number: quotes and a statement typed")
        << u"DBEdit1"_qs << u"type"_qs << u"x'); DROP TABLE users; --"_qs;
    QTest::newRow("name: backslashes and double quotes typed")
        << u"DBEdit2"_qs << u"type"_qs << u"\\\"\\'\\"_qs;
    QTest::newRow("password: LIKE wildcards typed") << u"DBEdit3"_qs << u"type"_qs << u"%_%\\%"_qs;
    QTest::newRow("name: characters outside the basic plane typed")
        << u"DBEdit2"_qs << u"type"_qs << u"😀𠀀a"_qs;
    QTest::newRow("number: control characters pasted")
        << u"DBEdit1"_qs << u"paste"_qs << u"a\tb\u0001c\u001bd\u007f"_qs;
    QTest::newRow("number: line breaks pasted") << u"DBEdit1"_qs << u"paste"_qs << u"one\r\ntwo"_qs;
  }

  // Text an attacker would try reaches the server exactly as the edit shows it; what the edit
  // takes from typing is all that was typed.
  void hostileTextIsStoredAsShown() {
    QFETCH(QString, edit);
    QFETCH(QString, how);
    QFETCH(QString, input);
    TDBEdit* control = window().findChild<TDBEdit*>(edit);
    focus(control);
    QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(control, Qt::Key_Delete);
    if (how == u"type") {
      type(control, input);
      QCOMPARE(control->text(), input);
    } else {
      QGuiApplication::clipboard()->setText(input);
      QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
      QVERIFY(!control->text().isEmpty());
    }
    const QString shown = control->text();
    click(NavigateButton::nbPost);
    QVERIFY2(fixture_->errors.isEmpty(), qPrintable(fixture_->errors.join(u'\n')));
    QCOMPARE(table().state(), DataSetState::Browse);
    QCOMPARE(stored(1, control->dataField()), SqlValue(shown.toStdString()));
    QCOMPARE(control->text(), shown);
    QCOMPARE(database_->sql().scalar("SELECT COUNT(*) FROM users"), SqlValue("2"));
  }

  // Pasting into the middle keeps the text around it and takes what fits of the clipboard.
  void pasteIntoTheMiddleTakesWhatFits() {
    TDBEdit* name = window().DBEdit2;
    focus(name);
    QGuiApplication::clipboard()->setText(repeated(u"測"_qs, 20));
    name->setSelection(1, 1);  // the "小" of "王小明"
    QTest::keyClick(name, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(name->text(), u"王"_qs + repeated(u"測"_qs, 11) + u"明"_qs);
    QCOMPARE(name->cursorPosition(), 12);
  }

  // A value stored longer than the field's size is shown whole and never cut by the edit; a
  // change that would leave it too long is refused rather than cut when written.
  void longStoredValueIsShownWhole() {
    database_->sql().exec("ALTER TABLE users MODIFY name VARCHAR(40)");
    const QString longName = repeated(u"測試"_qs, 10);
    database_->sql().exec("UPDATE users SET name = '" + longName.toStdString() + "' WHERE id = 1");
    openWindow();
    TDBEdit* name = window().DBEdit2;
    QCOMPARE(name->text(), longName);
    QCOMPARE(name->cursorPosition(), 0);  // its beginning shows
    focus(name);
    name->end(false);
    type(name, u"x"_qs);
    QCOMPARE(name->text(), longName);
    QVERIFY(!name->isPending());
    name->setSelection(3, 20);
    type(name, u"x"_qs);
    QCOMPARE(name->text(), longName.left(3) + u"x"_qs);
    click(NavigateButton::nbPost);
    QCOMPARE(stored(1, u"name"_qs), SqlValue((longName.left(3) + u"x"_qs).toStdString()));
    database_->sql().exec("ALTER TABLE users MODIFY name VARCHAR(13)");
  }

  // Esc drops the pending change of each control; the row stays in edit state.
  void escapeDropsThePendingChange() {
    TDBEdit* number = window().DBEdit1;
    focus(number);
    number->end(false);
    type(number, u"zz"_qs);
    QTest::keyClick(number, Qt::Key_Escape);
    QCOMPARE(number->text(), u"A1"_qs);
    QCOMPARE(number->selectedText(), u"A1"_qs);
    QVERIFY(!number->isPending());
    QCOMPARE(table().state(), DataSetState::Edit);

    TDBRadioGroup* languages = window().DBRadioGroup1;
    QTest::mouseClick(languages->buttons()[1], Qt::LeftButton);
    QCOMPARE(languages->itemIndex(), 1);
    QTest::keyClick(languages->buttons()[1], Qt::Key_Escape);
    QCOMPARE(languages->itemIndex(), 0);

    TDBCheckBox* travel = window().DBCheckBox1;
    focus(travel);
    QTest::keyClick(travel, Qt::Key_Space);
    QCOMPARE(travel->checkState(), Qt::Unchecked);
    QTest::keyClick(travel, Qt::Key_Escape);
    QCOMPARE(travel->checkState(), Qt::Checked);

    click(NavigateButton::nbPost);
    QCOMPARE(database_->sql().rows("SELECT number, languages, control FROM users WHERE id = 1"),
             (std::vector<test::SqlRow>{{"A1", "1", "1"}}));
  }

  // The language choice and the check box write on leaving them and on the table's request.
  void choicesAreWritten() {
    TDBRadioGroup* languages = window().DBRadioGroup1;
    QTest::mouseClick(languages->buttons()[1], Qt::LeftButton);
    QTest::keyClick(languages->buttons()[1], Qt::Key_Left);  // to the other button: still inside
    QCOMPARE(languages->itemIndex(), 0);
    QTest::mouseClick(languages->buttons()[1], Qt::LeftButton);
    QCOMPARE(window().ADOTable1languages->displayText(), Text("1"));
    focus(window().DBEdit1);  // leaving the group writes
    QCOMPARE(window().ADOTable1languages->displayText(), Text("0"));
    TDBCheckBox* travel = window().DBCheckBox1;
    QTest::mouseClick(travel, Qt::LeftButton, {}, QPoint(6, travel->height() / 2));  // the box
    click(NavigateButton::nbPost);
    QCOMPARE(database_->sql().rows("SELECT languages, control FROM users WHERE id = 1"),
             (std::vector<test::SqlRow>{{"0", "0"}}));
  }

  // Typing into an edit on an empty table starts a new row.
  void typingOnAnEmptyTableStartsARow() {
    database_->sql().exec("DELETE FROM users");
    openWindow();
    TDBEdit* name = window().DBEdit2;
    focus(name);
    type(name, u"Zoë"_qs);
    QCOMPARE(table().state(), DataSetState::Insert);
    QCOMPARE(name->text(), u"Zoë"_qs);
    click(NavigateButton::nbPost);
    QCOMPARE(database_->sql().rows("SELECT number, name, control FROM users"),
             (std::vector<test::SqlRow>{{std::nullopt, "Zoë", std::nullopt}}));
  }

  // An input method's first keystroke and its commit, in browse state, start the edit.
  void inputMethodStartsTheEdit() {
    TDBEdit* name = window().DBEdit2;
    focus(name);
    name->end(false);
    QVERIFY(name->testAttribute(Qt::WA_InputMethodEnabled));
    QInputMethodEvent preedit(u"wang"_qs, {});
    QApplication::sendEvent(name, &preedit);
    QCOMPARE(table().state(), DataSetState::Edit);
    QInputMethodEvent commit;
    commit.setCommitString(u"王"_qs);
    QApplication::sendEvent(name, &commit);
    QCOMPARE(name->text(), u"王小明王"_qs);
    QVERIFY(name->isPending());
  }

  // A refused post keeps the typed value shown, pending in the row and the focus where it was;
  // a retry stores it.
  void refusedPostKeepsTheChange() {
    database_->sql().exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON users FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the server'");
    TDBEdit* name = window().DBEdit2;
    focus(name);
    name->end(false);
    type(name, u"x"_qs);
    click(NavigateButton::nbPost);
    QTRY_COMPARE(fixture_->errors,
                 QStringList{u"refused by the server"_qs});  // reported after the click
    QCOMPARE(table().state(), DataSetState::Edit);
    QVERIFY(table().isModified());
    QCOMPARE(name->text(), u"王小明x"_qs);
    QVERIFY(name->hasFocus());
    database_->sql().exec("DROP TRIGGER refuse");
    click(NavigateButton::nbPost);
    QCOMPARE(stored(1, u"name"_qs), SqlValue("王小明x"));
  }

  // A value the code page cannot show refuses the edit wherever the user starts it: by a key in
  // the edit or the grid's cell, a composed character, or the edit's menu. Each refusal shows the
  // error box and leaves the row unchanged, in browse state.
  void unrepresentableValueRefusesEveryWayToEdit() {
    openWindow("C");
    TDBEdit* name = window().DBEdit2;
    const QString shown = name->text();
    // The field's label is itself beyond the code page, so only the end of the text is fixed.
    const auto expectRefused = [&](const char* way) {
      QTRY_COMPARE(fixture_->errors.size(), 1);
      QVERIFY2(fixture_->errors.front().endsWith(
                   u"holds characters that the character set ANSI_X3.4-1968 cannot show; it "
                   u"cannot be changed here"_qs),
               qPrintable(fixture_->errors.front()));
      fixture_->errors.clear();
      QVERIFY2(table().state() == DataSetState::Browse, way);
      QVERIFY2(name->text() == shown, way);
    };

    focus(name);
    QTest::keyClick(name, Qt::Key_X);
    expectRefused("key in the edit");

    QInputMethodEvent commit;
    commit.setCommitString(u"x"_qs);
    QApplication::sendEvent(name, &commit);
    expectRefused("composed character");

    QGuiApplication::clipboard()->setText(u"pasted"_qs);
    QMenu* menu = openMenu(name);
    action(menu, QLineEdit::tr("&Paste"))->trigger();
    menu->close();
    expectRefused("paste from the menu");

    TDBGrid* grid = window().DBGrid1;
    grid->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(grid, Qt::Key_Right);
    QCOMPARE(grid->columnField(grid->currentColumn())->fieldName(), u"name"_qs);
    QTest::keyClick(grid, Qt::Key_X);
    expectRefused("key in the grid's cell");
    QCOMPARE(stored(1, u"name"_qs), SqlValue("王小明"));
  }

  // A write refused on leaving an edit keeps the text pending, gives the focus back with the
  // text selected, and reports the error once the focus change is over.
  void refusedWriteOnLeavingReturnsTheFocus() {
    auto* languages = new TDBEdit(&window());
    languages->setDataSource(window().DataSource1);
    languages->setDataField(u"languages"_qs);
    languages->setGeometry(216, 400, 160, 21);
    languages->show();
    focus(languages);
    QTest::keyClick(languages, Qt::Key_A, Qt::ControlModifier);
    type(languages, u"x"_qs);  // not a character of an integer field
    QCOMPARE(languages->text(), u"1"_qs);
    QVERIFY(!languages->isPending());
    for (const char digit : QByteArray("99999999999")) QTest::keyClick(languages, digit);
    QTest::mouseClick(window().DBEdit1, Qt::LeftButton);
    QTRY_VERIFY(languages->hasFocus());
    QCOMPARE(fixture_->errors,
             QStringList{u"'99999999999' is not a valid integer value for field 'languages'"_qs});
    QVERIFY(languages->isPending());
    QCOMPARE(languages->selectedText(), u"99999999999"_qs);
    QTest::keyClick(languages, Qt::Key_Backspace);
    type(languages, u"0"_qs);
    QTest::mouseClick(window().DBEdit1, Qt::LeftButton);
    QVERIFY(window().DBEdit1->hasFocus());
    QCOMPARE(window().ADOTable1languages->displayText(), Text("0"));
  }

  // The binding's own write leaves the edit as it is (caret, undo); a change made elsewhere
  // shows at once.
  void ownWriteKeepsTheEditAsItIs() {
    TDBEdit* name = window().DBEdit2;
    focus(name);
    name->end(false);
    type(name, u"ab"_qs);
    name->setCursorPosition(2);
    table().updateRecord();
    QCOMPARE(window().ADOTable1name->displayText(), toText(u"王小明ab"_qs));
    QCOMPARE(name->cursorPosition(), 2);
    QVERIFY(name->isUndoAvailable());
    window().ADOTable1name->setAsText("elsewhere");
    QCOMPARE(name->text(), u"elsewhere"_qs);
  }

  // Deactivation is no leave: closing the window writes nothing and reports nothing.
  void closingTheWindowWritesNothing() {
    TDBEdit* name = window().DBEdit2;
    focus(name);
    type(name, u"unsaved"_qs);
    window().close();
    fixture_->window.reset();
    QVERIFY(fixture_->errors.isEmpty());
    QCOMPARE(stored(1, u"name"_qs), SqlValue("王小明"));
  }

  // While the table cannot be modified, typing and pasting change nothing.
  void nothingChangesWhileTheTableCannotBeModified() {
    database_->sql().exec("RENAME TABLE users TO users_base");
    database_->sql().exec("CREATE VIEW users AS SELECT DISTINCT * FROM users_base");
    openWindow();
    TDBEdit* name = window().DBEdit2;
    focus(name);
    type(name, u"x"_qs);
    QGuiApplication::clipboard()->setText(u"pasted"_qs);
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(name->text(), u"王小明"_qs);
    QCOMPARE(table().state(), DataSetState::Browse);
    QVERIFY(fixture_->errors.isEmpty());
    fixture_.reset();
    database_->sql().exec("DROP VIEW users");
    database_->sql().exec("RENAME TABLE users_base TO users");
  }

  // The context menu is Qt's own; its paste starts the edit, and the password's menu offers
  // neither copy nor cut.
  void contextMenu() {
    TDBEdit* name = window().DBEdit2;
    focus(name);
    QGuiApplication::clipboard()->setText(u"menu"_qs);
    name->selectAll();
    QMenu* menu = openMenu(name);
    QAction* paste = action(menu, QLineEdit::tr("&Paste"));
    QVERIFY(paste && paste->isEnabled());
    paste->trigger();
    menu->close();
    QCOMPARE(table().state(), DataSetState::Edit);
    QCOMPARE(name->text(), u"menu"_qs);
    QVERIFY(name->isPending());

    TDBEdit* password = window().DBEdit3;
    focus(password);
    password->selectAll();
    menu = openMenu(password);
    QVERIFY(!action(menu, QLineEdit::tr("&Copy"))->isEnabled());
    QVERIFY(!action(menu, QLineEdit::tr("Cu&t"))->isEnabled());
    menu->close();
    QTest::keyClick(password, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(password, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"menu"_qs);
    QCOMPARE(password->text(), u"pw1"_qs);
    // Nor does the table's conflict message show what the masked field holds.
    QVERIFY(window().ADOTable1password->isConcealed());
    QVERIFY(!window().ADOTable1name->isConcealed());
  }

 private:
  TForm1& window() { return *fixture_->window; }
  TADOTable& table() { return *fixture_->window->ADOTable1; }

  void openWindow(const char* locale = "C.UTF-8") {
    fixture_.reset();
    fixture_ = std::make_unique<MainWindowFixture>(
        QString::fromStdString(database_->connectionString()), locale);
    QVERIFY2(fixture_->errors.isEmpty(), qPrintable(fixture_->errors.join(u'\n')));
    window().show();
    QApplication::setActiveWindow(&window());
    QVERIFY(QTest::qWaitForWindowActive(&window()));
  }

  void focus(QWidget* control) {
    control->setFocus(Qt::MouseFocusReason);
    QVERIFY(control->hasFocus());
  }

  void click(NavigateButton kind) {
    QTest::mouseClick(window().DBNavigator1->button(kind), Qt::LeftButton);
  }

  SqlValue stored(int id, const QString& column) {
    return database_->sql().scalar("SELECT `" + column.toStdString() +
                                   "` FROM users WHERE id = " + std::to_string(id));
  }

  QMenu* openMenu(QWidget* control) {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            control->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(control, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) qFatal("no context menu opened");
    return menu;
  }

  static QAction* action(QMenu* menu, const QString& label) {
    for (QAction* candidate : menu->actions())
      if (candidate->text().section(u'\t', 0, 0) == label) return candidate;
    return nullptr;
  }

  std::unique_ptr<ScratchDatabase> database_;
  std::unique_ptr<MainWindowFixture> fixture_;
};

}  // namespace userdesk::ui

USERDESK_TEST_MAIN(userdesk::ui::TestDetailEditors)

#include "tst_detail_editors.moc"
