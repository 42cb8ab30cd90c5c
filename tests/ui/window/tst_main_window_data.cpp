// SPDX-License-Identifier: MIT
#include <QtTest>

#include "data/ado_connection.h"
#include "data/ado_table.h"
#include "data/data_source.h"
#include "data/field.h"
#include "main_window_fixture.h"
#include "support/sql_client.h"
#include "support/users_schema.h"
#include "ui/controls/db_check_box.h"
#include "ui/controls/db_edit.h"
#include "ui/controls/db_radio_group.h"
#include "ui/grid/db_grid.h"

namespace userdesk::ui {

using test::MainWindowFixture;
using test::ScratchDatabase;

namespace {

// What the detail controls show of the current row.
struct Shown {
  QString number;
  QString name;
  // The text as drawn, so the stored 'pw1' appears as three asterisks.
  QString passwordShown;
  // Index of the chosen button, or -1 when no button matches the value. The indexes run against
  // the stored values: languages 1 is button 0 and languages 0 is button 1.
  int languageButton;
  Qt::CheckState travel;
};

// Takes displayText() for the password because text() on a line edit returns the real characters,
// which would hide a failure to mask them.
Shown shown(TForm1& window) {
  return {window.DBEdit1->text(), window.DBEdit2->text(), window.DBEdit3->displayText(),
          window.DBRadioGroup1->itemIndex(), window.DBCheckBox1->checkState()};
}

}  // namespace

// The controls show the rows of the users table once the window has loaded.
class TestMainWindowData : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs once, so all the tests share these four rows and must leave them as they are. Rows 3 and
  // 4 supply the edge cases: nulls, and the values 2 and 7 that fit neither the buttons nor the
  // check box.
  void initTestCase() {
    database_ = std::make_unique<ScratchDatabase>("userdesk_ui_data");
    database_->sql().exec(test::usersTableDdl());
    database_->sql().exec(
        "INSERT INTO users VALUES (1, 'A1', '王小明', 'pw1', 1, 1), (2, 'A2', 'Bob', 'secret', 0, "
        "0), (3, 'A3', NULL, NULL, NULL, NULL), (4, 'A4', 'Eve', 'e', 2, 7)");
  }

  void cleanupTestCase() { database_.reset(); }

  // Builds a new window for each test and each data row, so the current record and any pending
  // edit never carry over.
  void init() {
    fixture_ =
        std::make_unique<MainWindowFixture>(QString::fromStdString(database_->connectionString()));
    QVERIFY2(fixture_->errors.isEmpty(), qPrintable(fixture_->errors.join(u'\n')));
  }

  void cleanup() { fixture_.reset(); }

  void detailControls_data() {
    QTest::addColumn<int>("recordNumber");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("passwordShown");
    QTest::addColumn<int>("languageButton");
    QTest::addColumn<Qt::CheckState>("travel");
    QTest::newRow("languages 1, control 1")
        << 1 << u"A1"_qs << u"王小明"_qs << u"***"_qs << 0 << Qt::Checked;
    QTest::newRow("languages 0, control 0")
        << 2 << u"A2"_qs << u"Bob"_qs << u"******"_qs << 1 << Qt::Unchecked;
    // A null QString compares equal to an empty one, so this row accepts either from the controls.
    QTest::newRow("all null") << 3 << u"A3"_qs << QString() << QString() << -1
                              << Qt::PartiallyChecked;
    QTest::newRow("values no control knows")
        << 4 << u"A4"_qs << u"Eve"_qs << u"*"_qs << -1 << Qt::PartiallyChecked;
  }

  void detailControls() {
    QFETCH(int, recordNumber);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, passwordShown);
    QFETCH(int, languageButton);
    QFETCH(Qt::CheckState, travel);
    // Record numbers start at 1 and match the inserted ids here, so 3 selects the all-null row.
    // The controls are read straight afterwards, without waiting for events.
    window().ADOTable1->setRecNo(recordNumber);
    const Shown actual = shown(window());
    QCOMPARE(actual.number, number);
    QCOMPARE(actual.name, name);
    QCOMPARE(actual.passwordShown, passwordShown);
    QCOMPARE(actual.languageButton, languageButton);
    QCOMPARE(actual.travel, travel);
  }

  // The grid has the table hold exactly the rows it can show.
  void gridShowsItsRows() {
    TDBGrid& grid = *window().DBGrid1;
    QCOMPARE(grid.rowHeight(), 17);
    QCOMPARE(grid.titleHeight(), 17);
    QCOMPARE(grid.columns().size(), 2);
    QCOMPARE(grid.columns()[0].fieldName, u"number"_qs);
    QCOMPARE(grid.columns()[1].width, 80);
    QCOMPARE(grid.columnTitle(0), u"使用者帳號"_qs);
    QCOMPARE(grid.columnTitle(1), u"姓名"_qs);
    window().show();
    // Rows are read as the grid is drawn, so the window has to be on screen before the buffered
    // count means anything.
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
    // Drawing read the four rows of the table, each once.
    QTRY_COMPARE(window().ADOTable1->bufferedRowCount(), size_t(4));
    // Integer division gives 323 / 18 = 17 whole rows, well over the four in the table.
    QCOMPARE(grid.visibleRowCount(), (345 - 4 - 18) / 18);
  }

  // Closing the window destroys the controls, then the other components last-created first;
  // a row being edited is discarded, not written.
  void teardownOrderDiscardsThePendingRow() {
    TForm1& form = window();
    form.ADOTable1->edit();
    form.ADOTable1name->setAsText("unsaved");
    // Filled by the lambdas below through a reference, which stays valid because the window is
    // destroyed inside this function.
    QStringList destroyed;
    const QList<QObject*> watched{
        form.DBGrid1,           form.DBEdit1,          form.DBCheckBox1,
        form.DataSource1,       form.ADOTable1control, form.ADOTable1languages,
        form.ADOTable1password, form.ADOTable1name,    form.ADOTable1number,
        form.ADOTable1id,       form.ADOTable1,        form.ADOConnection1};
    for (QObject* object : watched) {
      // The name is copied now, since the object is already being destroyed when the signal
      // arrives.
      const QString name = object->objectName();
      connect(object, &QObject::destroyed, this, [&destroyed, name] { destroyed.append(name); });
    }
    // Destroys only the window and leaves the fixture to cleanup(). From here on window() and the
    // pointers in watched must not be used.
    fixture_->window.reset();
    const QStringList controls{u"DBGrid1"_qs, u"DBEdit1"_qs, u"DBCheckBox1"_qs};
    // indexOf() gives -1 for a name that was never recorded, and -1 would pass the "less than"
    // checks that follow.
    for (const QString& control : controls) QVERIFY(destroyed.indexOf(control) >= 0);
    QVERIFY(destroyed.indexOf(u"DBCheckBox1"_qs) < destroyed.indexOf(u"DataSource1"_qs));
    QVERIFY(destroyed.indexOf(u"DBGrid1"_qs) < destroyed.indexOf(u"DataSource1"_qs));
    // Everything from DataSource1 onward must be exactly these nine names, which also proves that
    // DBEdit1 went earlier.
    QCOMPARE(destroyed.mid(destroyed.indexOf(u"DataSource1"_qs)),
             (QStringList{u"DataSource1"_qs, u"ADOTable1control"_qs, u"ADOTable1languages"_qs,
                          u"ADOTable1password"_qs, u"ADOTable1name"_qs, u"ADOTable1number"_qs,
                          u"ADOTable1id"_qs, u"ADOTable1"_qs, u"ADOConnection1"_qs}));
    // Asks the database itself, as the window's table is gone by now.
    QCOMPARE(database_->sql().scalar("SELECT name FROM users WHERE id = 1"),
             std::optional<std::string>("王小明"));
  }

 private:
  // Valid only from init() until the window is reset.
  TForm1& window() { return *fixture_->window; }

  // Declared before the fixture so that it is destroyed after it, because the window connects to
  // this database.
  std::unique_ptr<ScratchDatabase> database_;
  std::unique_ptr<MainWindowFixture> fixture_;
};

}  // namespace userdesk::ui

QTEST_MAIN(userdesk::ui::TestMainWindowData)
#include "tst_main_window_data.moc"
