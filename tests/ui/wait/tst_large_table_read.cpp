// SPDX-License-Identifier: MIT
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "data/ado_connection.h"
#include "data/ado_table.h"
#include "data/field.h"
#include "data/hooks.h"
#include "grid_fixture.h"
#include "main_window_fixture.h"
#include "reporting_application.h"
#include "support/sql_client.h"
#include "ui/controls/db_edit.h"
#include "ui/grid/db_grid.h"
#include "ui/wait/read_progress.h"
#include "ui/window/unit1.h"

namespace userdesk::ui {

using namespace data;

using test::GridFixture;
using test::MainWindowFixture;
using test::ScratchDatabase;

namespace {

// Something the user does in the window.
using Action = std::function<void(TADOTable&, TDBGrid&)>;

// Counts the paints a widget receives.
class PaintCounter : public QObject {
 public:
  PaintCounter(QWidget* widget, int& paints) : paints_(paints) { widget->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    return false;
  }

 private:
  int& paints_;
};

}  // namespace

}  // namespace userdesk::ui

Q_DECLARE_METATYPE(userdesk::ui::Action)

namespace userdesk::ui {

// The main window on a table large enough that its rows are still arriving when the window is
// shown: each slice of the read is as small as the layer allows, and progress shows at once.
class TestLargeTableRead : public QObject {
  Q_OBJECT

  static constexpr int kRows = 100000;

 private Q_SLOTS:
  void initTestCase() {
    database_ = std::make_unique<ScratchDatabase>("userdesk_ui_large_read");
    GridFixture::createTable(*database_);
    database_->sql().exec(
        "INSERT INTO users (number, name, password, languages, control) "
        "SELECT CONCAT('A', seq), CONCAT('N', seq), 'pw', 1, 0 FROM seq_1_to_" +
        std::to_string(kRows));
    database_->sql().exec("ANALYZE TABLE users");
    TADOTable::setReadSlice(std::chrono::nanoseconds(0));
    ReadProgress::setShowDelay(0);
  }

  void cleanupTestCase() {
    TADOTable::setReadSlice(TADOTable::kDefaultReadSlice);
    ReadProgress::setShowDelay(500);
    database_.reset();
  }

  void init() {
    waits_ = 0;
    progressWhileWaiting_.clear();
    pressEscOnWait_ = false;
    // Every wait of an operation goes through the program's own wait, seen from here.
    setReadWait([this](TADOTable& table) {
      ++waits_;
      if (progress()->isVisible()) progressWhileWaiting_ = progress()->text();
      if (pressEscOnWait_) {
        pressEscOnWait_ = false;
        QCoreApplication::postEvent(
            &grid(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
      }
      return waitForRowsWithEvents(table);
    });
    window_ =
        std::make_unique<MainWindowFixture>(QString::fromStdString(database_->connectionString()));
    QVERIFY2(window_->errors.isEmpty(), qPrintable(window_->errors.join(u'\n')));
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
    grid().setFocus();
    QVERIFY(table().isReading());
  }

  void cleanup() {
    window_.reset();
    setReadWait({});
  }

  // The grid shows the first rows while the rest arrive; the scroll bar's range grows with
  // them, and the first row stays current.
  void scrollRangeGrowsAsRowsArrive() {
    QScrollBar* bar = grid().verticalScrollBar();
    QCOMPARE(bar->maximum(), table().recordCount());
    QCOMPARE(table().findField(QStringLiteral("number"))->asText(), QStringLiteral("A1"));
    int ranges = 1;
    int last = bar->maximum();
    while (table().isReading()) {
      QCoreApplication::processEvents();
      QVERIFY(bar->maximum() >= last);
      if (bar->maximum() > last) ++ranges;
      last = bar->maximum();
    }
    QVERIFY(ranges > 2);
    QCOMPARE(bar->maximum(), kRows);
    QCOMPARE(table().recNo(), 1);
    QCOMPARE(bar->value(), 1);
    QVERIFY(window_->errors.isEmpty());
  }

  // What needs every row waits for the read, with its progress shown, then acts.
  void operationsWaitForTheRest_data() {
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<int>("state");
    QTest::newRow("Ctrl+End") << Action([](TADOTable&, TDBGrid& grid) {
      QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    }) << kRows << int(DataSetState::Browse);
    QTest::newRow("scroll bar bottom") << Action([](TADOTable&, TDBGrid& grid) {
      grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    }) << kRows << int(DataSetState::Browse);
    QTest::newRow("thumb released at the bottom") << Action([](TADOTable& table, TDBGrid& grid) {
      QScrollBar* bar = grid.verticalScrollBar();
      bar->setSliderDown(true);
      bar->setSliderPosition(table.recordCount());
      bar->setSliderDown(false);
    }) << kRows << int(DataSetState::Browse);
    QTest::newRow("Insert key") << Action([](TADOTable&, TDBGrid& grid) {
      QTest::keyClick(&grid, Qt::Key_Insert);
    }) << -1 << int(DataSetState::Insert);
    QTest::newRow("typed row posted by Down") << Action([](TADOTable&, TDBGrid& grid) {
      QTest::keyClicks(&grid, "typed");
      QTest::keyClick(&grid, Qt::Key_Down);
    }) << 2 << int(DataSetState::Browse);
  }

  void operationsWaitForTheRest() {
    QFETCH(Action, action);
    QFETCH(int, recNo);
    QFETCH(int, state);
    action(table(), grid());
    QVERIFY2(window_->errors.isEmpty(), qPrintable(window_->errors.join(u'\n')));
    QVERIFY(!table().isReading());
    QCOMPARE(table().recordCount(), kRows);
    QCOMPARE(int(table().state()), state);
    QCOMPARE(table().recNo(), recNo);
    QCOMPARE(grid().verticalScrollBar()->maximum(), kRows);
    QVERIFY(waits_ > 0);
    QVERIFY2(progressWhileWaiting_.startsWith(QStringLiteral("Reading rows: ")),
             qPrintable(progressWhileWaiting_));
    QVERIFY(progressWhileWaiting_.endsWith(QStringLiteral("Esc cancels")));
    QVERIFY(!progress()->isVisible());
  }

  // Esc while an operation waits gives up that operation only: the typed row stays pending
  // with the edit mark, the table stays open and the rows keep arriving. Once they are in, the
  // same key posts the row, once.
  void escCancelsOnlyTheWaitingOperation() {
    pressEscOnWait_ = true;
    QTest::keyClicks(&grid(), "pending");
    QTest::keyClick(&grid(), Qt::Key_Down);
    QVERIFY(waits_ > 0);
    QCoreApplication::processEvents();
    // The application shows no box for the silent abort; the fixture records it.
    QCOMPARE(window_->errors, QStringList{QString::fromUtf8(TADOTable::kWaitCancelled)});
    window_->errors.clear();
    QCOMPARE(table().state(), DataSetState::Edit);
    QCOMPARE(table().recNo(), 1);
    QCOMPARE(table().findField(QStringLiteral("number"))->asText(), QStringLiteral("pending"));
    QVERIFY(table().isReading());
    while (table().isReading()) QCoreApplication::processEvents();
    QCOMPARE(table().recordCount(), kRows);
    QCOMPARE(table().state(), DataSetState::Edit);
    QCOMPARE(database_->sql().scalar("SELECT COUNT(*) FROM users WHERE number = 'pending'"),
             test::SqlValue("0"));

    QTest::keyClick(&grid(), Qt::Key_Down);
    QVERIFY2(window_->errors.isEmpty(), qPrintable(window_->errors.join(u'\n')));
    QCOMPARE(table().state(), DataSetState::Browse);
    QCOMPARE(table().recNo(), 2);
    QCOMPARE(database_->sql().scalar("SELECT COUNT(*) FROM users WHERE number = 'pending'"),
             test::SqlValue("1"));
  }

  // While the rows arrive in the background, Esc keeps its meaning in every control and never
  // touches the read: in the grid the first Esc takes the cell back and the second the row; in
  // an edit it takes the field's value back with the row still in edit state; in a browsing
  // grid it does nothing.
  void escKeepsItsMeaningDuringTheBackgroundRead() {
    QVERIFY(progress()->isVisible());
    TField& number = *table().findField(QStringLiteral("number"));
    const QString stored = number.asText();
    QTest::keyClicks(&grid(), "escaped");
    QCOMPARE(table().state(), DataSetState::Edit);
    QTest::keyClick(&grid(), Qt::Key_Escape);
    QCOMPARE(table().state(), DataSetState::Edit);
    QTest::keyClick(&grid(), Qt::Key_Escape);
    QCOMPARE(table().state(), DataSetState::Browse);
    QCOMPARE(number.asText(), stored);
    QTest::keyClick(&grid(), Qt::Key_Escape);
    QCOMPARE(table().state(), DataSetState::Browse);

    TDBEdit* edit = window().DBEdit1;
    edit->setFocus();
    const QString shown = edit->text();
    QTest::keyClicks(edit, "x");
    QCOMPARE(table().state(), DataSetState::Edit);
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(table().state(), DataSetState::Edit);
    table().cancel();

    QVERIFY(table().isActive());
    QVERIFY(table().isReading());
    QVERIFY(progress()->isVisible());
    while (table().isReading()) QCoreApplication::processEvents();
    QCOMPARE(table().recordCount(), kRows);
    QVERIFY2(window_->errors.isEmpty(), qPrintable(window_->errors.join(u'\n')));
  }

  // The session killed while the rows arrive, with a row typed in the grid: the typed row stays
  // shown and pending, the navigator stays usable, and the line says that the read stopped
  // while the login is given up. The next post reads the table again and stores the row once.
  void lostConnectionKeepsTheTypedRowShown() {
    QTest::keyClick(&grid(), Qt::Key_Down);
    QTest::keyClicks(&grid(), "kept");
    QCOMPARE(table().state(), DataSetState::Edit);
    auto* editor = grid().findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());
    const QString typed = editor->text();
    QVERIFY2(typed.contains(QStringLiteral("kept")), qPrintable(typed));
    const std::string typedAnywhere =
        "SELECT COUNT(*) FROM users WHERE number LIKE '%kept%' OR "
        "name LIKE '%kept%' OR password LIKE '%kept%'";
    data::setLoginPrompt(
        [](const QString&, const QString&) -> std::optional<data::LoginCredentials> {
          return std::nullopt;
        });
    QVERIFY(test::SqlClient("").killSessionsIn(database_->name(), {database_->sql().threadId()}) >=
            1);
    for (int turn = 0; turn < 100000 && !table().isReadInterrupted(); ++turn)
      QCoreApplication::processEvents();
    QTRY_COMPARE(window_->errors.size(), 1);
    QVERIFY(table().isActive());
    QVERIFY(table().isReadInterrupted());
    QCOMPARE(table().state(), DataSetState::Edit);
    QCOMPARE(table().recNo(), 2);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->text(), typed);
    QVERIFY(progress()->isVisible());
    QCOMPARE(progress()->text(), ReadProgress::stoppedText(table().recordCount()));
    QCOMPARE(database_->sql().scalar(typedAnywhere), test::SqlValue("0"));

    // Logged in again, the table is read again first; the row is stored once, where it was.
    data::setLoginPrompt([](const QString&, const QString&) {
      return std::optional<data::LoginCredentials>(data::LoginCredentials{"root", {}});
    });
    table().post();
    QVERIFY(!table().isReadInterrupted());
    QVERIFY(!progress()->isVisible());
    QCOMPARE(table().recordCount(), kRows);
    QCOMPARE(database_->sql().scalar(typedAnywhere), test::SqlValue("1"));
    QCOMPARE(database_->sql().scalar(typedAnywhere + " AND id = 2"), test::SqlValue("1"));
    database_->sql().exec("UPDATE users SET number = 'A2', name = 'N2' WHERE id = 2");
    window_->errors.clear();
  }

  // A table closed during its read leaves the rows still on their way to be skipped from the
  // event loop, which keeps running meanwhile: the window repaints while rows are still being
  // skipped. Opening again meanwhile waits for them, with the window live, then reads every row.
  void closedReadIsSkippedFromTheEventLoop() {
    TADOConnection& connection = *window().ADOConnection1;
    int paints = 0;
    PaintCounter counter(grid().viewport(), paints);
    table().close();
    QVERIFY(connection.hasUnreadRows());
    paints = 0;
    for (int turn = 0; turn < 3; ++turn) {
      grid().viewport()->update();
      QCoreApplication::processEvents();
    }
    QVERIFY(connection.hasUnreadRows());
    QVERIFY(paints > 0);

    table().open();
    QVERIFY(waits_ > 0);
    QVERIFY(!connection.hasUnreadRows());
    while (table().isReading()) QCoreApplication::processEvents();
    QCOMPARE(table().recordCount(), kRows);
    QVERIFY2(window_->errors.isEmpty(), qPrintable(window_->errors.join(u'\n')));
  }

  // A long read shows the rows read and the share of the server's estimate; the line goes when
  // the read ends. A read done at once never shows it.
  void progressShowsWhileRowsArrive() {
    QVERIFY(progress()->isVisible());
    const QString text = progress()->text();
    QVERIFY2(text.startsWith(QStringLiteral("Reading rows: ")), qPrintable(text));
    if (table().estimatedRowCount() > 0)
      QVERIFY2(text.contains(QStringLiteral(" of about ")) && text.endsWith(u'%' + QString(u')')),
               qPrintable(text));
    while (table().isReading()) QCoreApplication::processEvents();
    QVERIFY(!progress()->isVisible());

    table().close();
    database_->sql().exec("CREATE TABLE big_users AS SELECT * FROM users");
    database_->sql().exec("DELETE FROM users WHERE id > 100");
    int shown = 0;
    QObject::connect(&table(), &TADOTable::readProgress, progress(),
                     [&] { shown += progress()->isVisible() ? 1 : 0; });
    table().open();
    QCoreApplication::processEvents();
    QCOMPARE(table().recordCount(), 100);
    QCOMPARE(shown, 0);
    QVERIFY(!progress()->isVisible());
    database_->sql().exec("INSERT INTO users SELECT * FROM big_users WHERE id > 100");
    database_->sql().exec("DROP TABLE big_users");
  }

 private:
  TForm1& window() { return *window_->window; }
  TDBGrid& grid() { return *window().DBGrid1; }
  TADOTable& table() { return *window().ADOTable1; }
  QLabel* progress() { return window().findChild<QLabel*>(QStringLiteral("ReadProgress")); }

  std::unique_ptr<ScratchDatabase> database_;
  std::unique_ptr<MainWindowFixture> window_;
  int waits_ = 0;
  QString progressWhileWaiting_;
  bool pressEscOnWait_ = false;
};

}  // namespace userdesk::ui

USERDESK_TEST_MAIN(userdesk::ui::TestLargeTableRead)
#include "tst_large_table_read.moc"
