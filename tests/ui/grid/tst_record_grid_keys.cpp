// SPDX-License-Identifier: MIT
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <string>

#include "data/ado_table.h"
#include "data/field.h"
#include "grid_fixture.h"
#include "reporting_application.h"
#include "support/sql_client.h"
#include "ui/grid/db_grid.h"

namespace userdesk::ui {

using namespace data;

using test::GridFixture;
using test::ScratchDatabase;

namespace {

// Sends keys to the grid on the main window and checks the result in the grid, the table and the
// database. Most cases are rows of keyTable_data(): prepare() brings the table into the row's
// start state, keyTable() sends the key and compares. The scratch database is shared by the whole
// class, while init() builds a new GridFixture for every data row, and the expected counts start
// from 40 stored rows. stateName() gives the table's state as a word, so the data rows can hold
// plain text and a failed comparison prints it.
QString stateName(DataSetState state) {
  switch (state) {
    case DataSetState::Inactive:
      return QStringLiteral("inactive");
    case DataSetState::Browse:
      return QStringLiteral("browse");
    case DataSetState::Edit:
      return QStringLiteral("edit");
    case DataSetState::Insert:
      return QStringLiteral("insert");
  }
  // Reached for a value outside the four enumerators; the empty text matches no expected state, so
  // the comparison fails.
  return {};
}

}  // namespace

// The grid's keys without the in-place editor, on the main window against the server: each
// case starts from a row in some state, presses one key and checks the state, the current row
// and column, and what reached the database.
class TestRecordGridKeys : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    database_ = std::make_unique<ScratchDatabase>("userdesk_ui_grid_keys");
    GridFixture::createTable(*database_);
  }

  // Qt Test has run cleanup() after the last case by now, so no fixture is still using the
  // database.
  void cleanupTestCase() { database_.reset(); }

  // Runs before each data row, not once per test function, so a row that posts or deletes does not
  // shift the record numbers the next one expects.
  void init() {
    grid_ = std::make_unique<GridFixture>(*database_);
    QVERIFY(grid_->open());
    // The layout the page moves below count on: 17 whole rows fit.
    QCOMPARE(grid_->grid().visibleRowCount(), 17);
  }

  void cleanup() { grid_.reset(); }

  // Example, "down posts a changed row": prepare() goes to record 3 and sets its name to
  // "Changed"; Down posts it and moves on, so the state is browse, recNo 4, row 3 (counted from
  // 0), column 0, still 40 stored rows, and changed3 finds the new name.
  void keyTable_data() {
    QTest::addColumn<QString>("start");  // browse, edited, inserted, insertedTouched, appended...
    QTest::addColumn<int>("startRecord");
    QTest::addColumn<int>("startColumn");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("state");
    // Counted from 1; the cases that end on a new, unposted row expect -1.
    QTest::addColumn<int>("recNo");
    QTest::addColumn<int>("row");  // the current row among the rows shown, new rows included
    // Counted from 0; the grid has two columns here, so 1 is the last one.
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("dbRows");
    QTest::addColumn<QString>("dbCondition");  // holds for exactly one row of the database

    // Qt Test checks each value against the type its column was declared with, so the modifiers
    // are held as int and the unary plus below turns each Qt::Key into an int.
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const int alt = Qt::AltModifier;
    const QString b = QStringLiteral("browse");
    const QString i = QStringLiteral("insert");
    const QString e = QStringLiteral("edit");
    // Shows that record 3 still has its stored name, also where an edit is pending in the grid but
    // must not have been written.
    const QString stored3 = QStringLiteral("id = 3 AND name = 'N03'");
    // The name prepare() sets for "edited"; finding it in the database proves that the key posted
    // the row.
    const QString changed3 = QStringLiteral("id = 3 AND name = 'Changed'");
    const QString added = QStringLiteral("number = 'NEW' AND id IS NOT NULL");

    // Up and Down, at the ends and on new rows.
    QTest::newRow("down") << "browse" << 1 << 0 << +Qt::Key_Down << none << b << 2 << 1 << 0 << 40
                          << stored3;
    // The new row follows rows 0 to 39, so it is row 40; it is not posted, so the database still
    // holds 40.
    QTest::newRow("down on the last row appends")
        << "browse" << 40 << 0 << +Qt::Key_Down << none << i << -1 << 40 << 0 << 40 << stored3;
    QTest::newRow("down posts a changed row")
        << "edited" << 3 << 0 << +Qt::Key_Down << none << b << 4 << 3 << 0 << 40 << changed3;
    // The new row stands at row 2 and pushes record 3 down to row 3. Cancelling it brings record 3
    // back to row 2, and that counts as the move: the table does not go on to record 4.
    QTest::newRow("down on an untouched inserted row cancels it")
        << "inserted" << 3 << 1 << +Qt::Key_Down << none << b << 3 << 2 << 1 << 40 << stored3;
    QTest::newRow("down on an untouched appended row")
        << "appended" << 40 << 0 << +Qt::Key_Down << none << i << -1 << 40 << 0 << 40 << stored3;
    // The posted row becomes row 40 and the next new one row 41, with 41 rows stored.
    QTest::newRow("down on a changed appended row posts it and appends")
        << "appendedTouched" << 40 << 0 << +Qt::Key_Down << none << i << -1 << 41 << 0 << 41
        << added;
    // Unlike the untouched row, this one is stored and becomes record 3; the old record 3 is now
    // record 4, and Down lands there.
    QTest::newRow("down on a changed inserted row posts it")
        << "insertedTouched" << 3 << 0 << +Qt::Key_Down << none << b << 4 << 3 << 0 << 41 << added;
    QTest::newRow("up") << "browse" << 5 << 1 << +Qt::Key_Up << none << b << 4 << 3 << 1 << 40
                        << stored3;
    QTest::newRow("up on the first row")
        << "browse" << 1 << 0 << +Qt::Key_Up << none << b << 1 << 0 << 0 << 40 << stored3;
    QTest::newRow("up posts a changed row")
        << "edited" << 3 << 0 << +Qt::Key_Up << none << b << 2 << 1 << 0 << 40 << changed3;
    // Lands on the row directly above the new one, record 40, not one further up.
    QTest::newRow("up on an untouched appended row cancels it")
        << "appended" << 40 << 0 << +Qt::Key_Up << none << b << 40 << 39 << 0 << 40 << stored3;
    // Cancelling alone would leave record 3 current; Up has to end on record 2, the row that was
    // above the new one.
    QTest::newRow("up on an untouched inserted row moves")
        << "inserted" << 3 << 0 << +Qt::Key_Up << none << b << 2 << 1 << 0 << 40 << stored3;
    QTest::newRow("ctrl+down does nothing")
        << "browse" << 3 << 0 << +Qt::Key_Down << ctrl << b << 3 << 2 << 0 << 40 << stored3;
    QTest::newRow("ctrl+up does nothing")
        << "browse" << 3 << 0 << +Qt::Key_Up << ctrl << b << 3 << 2 << 0 << 40 << stored3;

    // Tab and Shift+Tab: the Down and Up rules past the ends; never with Alt or Ctrl.
    QTest::newRow("tab") << "browse" << 5 << 0 << +Qt::Key_Tab << none << b << 5 << 4 << 1 << 40
                         << stored3;
    QTest::newRow("tab past the last column")
        << "browse" << 5 << 1 << +Qt::Key_Tab << none << b << 6 << 5 << 0 << 40 << stored3;
    QTest::newRow("tab in the last cell appends")
        << "browse" << 40 << 1 << +Qt::Key_Tab << none << i << -1 << 40 << 0 << 40 << stored3;
    QTest::newRow("tab on an untouched appended row")
        << "appended" << 40 << 1 << +Qt::Key_Tab << none << i << -1 << 40 << 0 << 40 << stored3;
    QTest::newRow("tab past a changed row posts it")
        << "edited" << 3 << 1 << +Qt::Key_Tab << none << b << 4 << 3 << 0 << 40 << changed3;
    QTest::newRow("shift+tab") << "browse" << 5 << 1 << +Qt::Key_Backtab << shift << b << 5 << 4
                               << 0 << 40 << stored3;
    QTest::newRow("shift+tab before the first column")
        << "browse" << 5 << 0 << +Qt::Key_Backtab << shift << b << 4 << 3 << 1 << 40 << stored3;
    // There is no row above to go to, yet the column still wraps to the last one.
    QTest::newRow("shift+tab in the first cell")
        << "browse" << 1 << 0 << +Qt::Key_Backtab << shift << b << 1 << 0 << 1 << 40 << stored3;
    QTest::newRow("shift+tab on an untouched appended row")
        << "appended" << 40 << 0 << +Qt::Key_Backtab << shift << b << 40 << 39 << 1 << 40
        << stored3;
    QTest::newRow("alt+tab does nothing")
        << "browse" << 5 << 0 << +Qt::Key_Tab << alt << b << 5 << 4 << 0 << 40 << stored3;
    QTest::newRow("ctrl+tab does nothing")
        << "browse" << 5 << 0 << +Qt::Key_Tab << ctrl << b << 5 << 4 << 0 << 40 << stored3;

    // Pages and the ends of the table.
    QTest::newRow("page down") << "browse" << 1 << 0 << +Qt::Key_PageDown << none << b << 18 << 17
                               << 0 << 40 << stored3;
    // A full page from record 30 would be record 47, so the move is cut to the last of the 40.
    QTest::newRow("page down stops at the last row")
        << "browse" << 30 << 0 << +Qt::Key_PageDown << none << b << 40 << 39 << 0 << 40 << stored3;
    // 30 - 17 = 13, which is row 12.
    QTest::newRow("page up") << "browse" << 30 << 0 << +Qt::Key_PageUp << none << b << 13 << 12 << 0
                             << 40 << stored3;
    QTest::newRow("page up stops at the first row")
        << "browse" << 5 << 0 << +Qt::Key_PageUp << none << b << 1 << 0 << 0 << 40 << stored3;
    // The post comes first, then the page move from record 3: 3 + 17 = 20.
    QTest::newRow("page down posts a changed row")
        << "edited" << 3 << 0 << +Qt::Key_PageDown << none << b << 20 << 19 << 0 << 40 << changed3;
    QTest::newRow("ctrl+page down does nothing")
        << "browse" << 1 << 0 << +Qt::Key_PageDown << ctrl << b << 1 << 0 << 0 << 40 << stored3;
    QTest::newRow("ctrl+home") << "browse" << 20 << 1 << +Qt::Key_Home << ctrl << b << 1 << 0 << 1
                               << 40 << stored3;
    QTest::newRow("ctrl+end") << "browse" << 2 << 0 << +Qt::Key_End << ctrl << b << 40 << 39 << 0
                              << 40 << stored3;
    QTest::newRow("ctrl+end posts a changed row")
        << "edited" << 3 << 0 << +Qt::Key_End << ctrl << b << 40 << 39 << 0 << 40 << changed3;
    QTest::newRow("ctrl+home drops an untouched new row")
        << "inserted" << 3 << 0 << +Qt::Key_Home << ctrl << b << 1 << 0 << 0 << 40 << stored3;

    // Columns.
    QTest::newRow("right") << "browse" << 2 << 0 << +Qt::Key_Right << none << b << 2 << 1 << 1 << 40
                           << stored3;
    QTest::newRow("right in the last column")
        << "browse" << 2 << 1 << +Qt::Key_Right << none << b << 2 << 1 << 1 << 40 << stored3;
    QTest::newRow("left") << "browse" << 2 << 1 << +Qt::Key_Left << none << b << 2 << 1 << 0 << 40
                          << stored3;
    QTest::newRow("left in the first column")
        << "browse" << 2 << 0 << +Qt::Key_Left << none << b << 2 << 1 << 0 << 40 << stored3;
    QTest::newRow("end") << "browse" << 2 << 0 << +Qt::Key_End << none << b << 2 << 1 << 1 << 40
                         << stored3;
    QTest::newRow("home") << "browse" << 2 << 1 << +Qt::Key_Home << none << b << 2 << 1 << 0 << 40
                          << stored3;
    QTest::newRow("ctrl+right") << "browse" << 2 << 0 << +Qt::Key_Right << ctrl << b << 2 << 1 << 1
                                << 40 << stored3;
    QTest::newRow("ctrl+left") << "browse" << 2 << 1 << +Qt::Key_Left << ctrl << b << 2 << 1 << 0
                               << 40 << stored3;
    // Only leaving the row posts it, so the database still has the old name.
    QTest::newRow("a column change keeps the row's state")
        << "edited" << 3 << 0 << +Qt::Key_Right << none << e << 3 << 2 << 1 << 40 << stored3;

    // Esc, Insert, Delete.
    QTest::newRow("esc cancels a changed row")
        << "edited" << 3 << 0 << +Qt::Key_Escape << none << b << 3 << 2 << 0 << 40 << stored3;
    QTest::newRow("esc drops a new row") << "insertedTouched" << 3 << 0 << +Qt::Key_Escape << none
                                         << b << 3 << 2 << 0 << 40 << stored3;
    QTest::newRow("insert") << "browse" << 3 << 1 << +Qt::Key_Insert << none << i << -1 << 2 << 1
                            << 40 << stored3;
    // The new row opens in front of record 3 and takes its place at row 2, after the change to
    // record 3 has been stored.
    QTest::newRow("insert posts a changed row first")
        << "edited" << 3 << 0 << +Qt::Key_Insert << none << i << -1 << 2 << 0 << 40 << changed3;
    // The outcome looks like the start, one new row at row 2, because the old one goes before the
    // next opens.
    QTest::newRow("insert on a new row drops it first")
        << "inserted" << 3 << 0 << +Qt::Key_Insert << none << i << -1 << 2 << 0 << 40 << stored3;
    QTest::newRow("delete does nothing")
        << "browse" << 3 << 0 << +Qt::Key_Delete << none << b << 3 << 2 << 0 << 40 << stored3;
  }

  void keyTable() {
    QFETCH(QString, start);
    QFETCH(int, startRecord);
    QFETCH(int, startColumn);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    prepare(start, startRecord, startColumn);

    QTest::keyClick(&grid(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // Checked before the other results, so a reported database error shows up as the failure
    // message.
    QVERIFY2(grid_->errors().isEmpty(), qPrintable(grid_->errors().join(u'\n')));
    QTEST(stateName(table().state()), "state");
    QTEST(table().recNo(), "recNo");
    QTEST(table().currentRow(), "row");
    QTEST(grid().currentColumn(), "column");
    // Counted by a query of its own, so unposted rows in the table do not add to it.
    QTEST(std::stoi(grid_->sql().scalar("SELECT COUNT(*) FROM users").value()), "dbRows");
    QFETCH(QString, dbCondition);
    QCOMPARE(grid_->countWhere(dbCondition.toStdString()), 1);
    // Tab in particular must not hand the focus to the next widget, and no key here may leave it
    // in an in-place editor.
    QCOMPARE(QApplication::focusWidget(), &grid());
  }

  // A post the server refuses during a move: the error is reported, the row keeps its state
  // and values, and neither the row nor the column moves.
  void refusedPostKeepsRowAndCell() {
    // SIGNAL in a BEFORE UPDATE trigger makes the server reject the statement, and its message
    // text is what the grid has to report. Updates with another name pass.
    grid_->sql().exec(
        "CREATE TRIGGER refuse_name BEFORE UPDATE ON users FOR EACH ROW "
        "IF NEW.name = 'refused' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'No such name'; "
        "END IF");
    // Starts in the last column, because Tab from column 0 would stay in the row and not try to
    // post.
    prepare(QStringLiteral("browse"), 3, 1);
    table().edit();
    window().ADOTable1name->setAsText("refused");
    // The row is not edited again between the keys: each refusal has to leave it in edit state
    // with its value, so the next key tries the same post.
    for (const int key : {+Qt::Key_Down, +Qt::Key_Tab, +Qt::Key_PageDown}) {
      QTest::keyClick(&grid(), Qt::Key(key));
      QCOMPARE(grid_->errors(), QStringList{u"No such name"_qs});
      // Lets the next key's comparison see exactly one message again.
      grid_->errors().clear();
      QCOMPARE(table().state(), DataSetState::Edit);
      QCOMPARE(table().currentRow(), 2);
      QCOMPARE(grid().currentColumn(), 1);
      QCOMPARE(window().ADOTable1name->asText(), "refused");
    }
    QCOMPARE(grid_->countWhere("id = 3 AND name = 'N03'"), 1);
    // The trigger belongs to the shared database, not to this case's fixture.
    grid_->sql().exec("DROP TRIGGER refuse_name");
  }

  // Ctrl+Delete asks first; only "OK" deletes, and on a new row it only drops the new row.
  void controlDeleteAsksFirst_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("answer");  // the key that answers the dialog
    QTest::addColumn<int>("dbRows");
    QTest::addColumn<int>("recNo");
    // After the delete the former record 4 has become record 3, so recNo stays 3 while the count
    // drops to 39.
    QTest::newRow("ok") << "browse" << +Qt::Key_Return << 39 << 3;
    QTest::newRow("cancel") << "browse" << +Qt::Key_Escape << 40 << 3;
    // The 40 stored rows stay; record 3 is current again once the new row in front of it is gone.
    QTest::newRow("ok on a new row") << "insertedTouched" << +Qt::Key_Return << 40 << 3;
  }

  void controlDeleteAsksFirst() {
    QFETCH(QString, start);
    QFETCH(int, answer);
    prepare(start, 3, 0);
    QString title, text, order, defaultButton;
    // The dialog is modal, so the key press below does not return until it is closed. The timer is
    // set beforehand and fires in the dialog's own event loop, where it records what is shown and
    // then answers.
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      QVERIFY(box);
      title = box->windowTitle();
      const QList<QLabel*> labels = box->findChildren<QLabel*>();
      // Joins the text of all labels, so the comparison below also fails if the dialog shows any
      // further text.
      for (const QLabel* label : labels) text += label->text();
      QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
      // Sorts by position on the screen, as the order of the child widgets need not be the order
      // the user sees.
      std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
      });
      for (const QPushButton* button : buttons) {
        order += button->text() + u' ';
        if (button->isDefault()) defaultButton = button->text();
      }
      // The key goes to the dialog, not to a button, so Return depends on the default button and
      // Escape on the dialog's cancel handling.
      QTest::keyClick(box, Qt::Key(answer));
    });
    QTest::keyClick(&grid(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(title, u"Confirm"_qs);
    QCOMPARE(text, u"Delete record?"_qs);
    QCOMPARE(order, u"OK Cancel "_qs);
    QCOMPARE(defaultButton, u"OK"_qs);
    QCOMPARE(table().state(), DataSetState::Browse);
    QTEST(table().recNo(), "recNo");
    QTEST(std::stoi(grid_->sql().scalar("SELECT COUNT(*) FROM users").value()), "dbRows");
    QVERIFY(grid_->errors().isEmpty());
  }

  // Keys that cannot be used are ignored without a message.
  void unusableKeysOnAnEmptyTable() {
    // Destroys the fixture from init() first; assigning alone would build the second one while the
    // first still exists.
    grid_.reset();
    grid_ = std::make_unique<GridFixture>(*database_);
    QVERIFY(grid_->open(0));
    bool asked = false;
    // Closes a dialog that should not have come up, so the case fails on the flag instead of
    // hanging.
    QTimer::singleShot(0, [&] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        asked = true;
        box->close();
      }
    });
    QTest::keyClick(&grid(), Qt::Key_Delete, Qt::ControlModifier);
    // Without a dialog nothing has run the event loop yet; this lets the timer fire while the
    // captured flag still exists.
    QTest::qWait(10);
    QVERIFY(!asked);
    QVERIFY(grid_->errors().isEmpty());
    // Down on an empty table opens a new row, which Up drops again.
    QTest::keyClick(&grid(), Qt::Key_Down);
    QCOMPARE(table().state(), DataSetState::Insert);
    QTest::keyClick(&grid(), Qt::Key_Up);
    QCOMPARE(table().state(), DataSetState::Browse);
    QVERIFY(table().isEmpty());
  }

  // The grid keeps the text of the cells it has drawn; every way the shown rows change draws the
  // new text, and undoing the change draws the cell exactly as before. The cell watched is the
  // name on the second line, drawn just before each change.
  void cellsShowEveryChangeOfTheirRows() {
    const int nameColumn = 1;
    QCOMPARE(grid().columns()[nameColumn].fieldName, u"name"_qs);
    auto cell = [&] { return grid().viewport()->grab(grid().cellRect(1, nameColumn)).toImage(); };
    auto setName = [this](const char* name) {
      // Writes past the table object, so the grid can show the new name only after refresh().
      grid_->sql().exec(std::string("UPDATE users SET name = '") + name + "' WHERE id = 2");
    };
    auto nothing = [] {};
    const struct {
      const char* what;
      std::function<void()> prepare, change, undo;
    } cases[] = {
        {"a value set in the row being edited",
         [this] {
           table().setRecNo(2);
           table().edit();
         },
         [this] { window().ADOTable1name->setAsText("Changed"); }, [this] { table().cancel(); }},
        {"the rows read again", nothing,
         [&] {
           setName("Other");
           table().refresh();
         },
         [&] {
           setName("N02");
           table().refresh();
         }},
        {"the rows scrolled", nothing, [this] { table().setRecNo(30); },
         [this] { table().setRecNo(1); }},
        {"a row inserted before it", [this] { table().setRecNo(1); }, [this] { table().insert(); },
         [this] { table().cancel(); }},
    };
    for (const auto& step : cases) {
      step.prepare();
      // Taken after the preparation, so that entering edit state or moving the current row is not
      // mistaken for the change under test.
      const QImage before = cell();
      step.change();
      QVERIFY2(cell() != before, step.what);
      step.undo();
      // Compares the images pixel by pixel, so leftovers of the changed text or its drawing fail
      // too.
      QVERIFY2(cell() == before, step.what);
    }
    QVERIFY(grid_->errors().isEmpty());
  }

 private:
  // These look the objects up through grid_ on every call, so they stay right after a case
  // replaces the fixture; a reference kept from before would dangle.
  TForm1& window() { return grid_->window(); }
  TDBGrid& grid() { return grid_->grid(); }
  TADOTable& table() { return grid_->table(); }

  // Builds the start state from its name: the beginning selects edit, insert or append, and the
  // ending "Touched" also fills a field. "browse" matches none of them and just leaves the record
  // and column set.
  void prepare(const QString& start, int record, int column) {
    table().setRecNo(record);
    // Set while the row is still unchanged. Any column but 0 means the last one, which is enough
    // for two columns.
    QTest::keyClick(&grid(), column == 0 ? Qt::Key_Home : Qt::Key_End);
    if (start == u"edited") {
      table().edit();
      window().ADOTable1name->setAsText("Changed");
    } else if (start.startsWith(u"inserted")) {
      // The new row goes in front of the current record, whereas append() below puts it after the
      // last one whatever the record.
      table().insert();
    } else if (start.startsWith(u"appended")) {
      table().append();
    }
    // Setting a value through the field marks the new row as changed without opening the editor;
    // that decides whether a move posts the row or drops it.
    if (start.endsWith(u"Touched")) window().ADOTable1number->setAsText("NEW");
  }

  // Declared before the fixture and so destroyed after it, since the fixture works on this
  // database.
  std::unique_ptr<ScratchDatabase> database_;
  std::unique_ptr<GridFixture> grid_;
};

}  // namespace userdesk::ui

USERDESK_TEST_MAIN(userdesk::ui::TestRecordGridKeys)
#include "tst_record_grid_keys.moc"
