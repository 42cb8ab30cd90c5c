// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QDialog>
#include <QtTest>

#include "data/ado_table.h"
#include "data/field.h"
#include "main_window_fixture.h"
#include "support/sql_client.h"
#include "support/users_schema.h"
#include "ui/controls/db_edit.h"
#include "ui/navigator/db_navigator.h"
#include "ui/navigator/nav_button.h"

namespace userdesk::ui {

using namespace data;

using test::MainWindowFixture;
using test::ScratchDatabase;

namespace {

// Timer lengths no test run reaches: the repetition timer expires only when a test says so.
constexpr int kNeverDelay = 3'600'000;
constexpr int kNeverInterval = 7'200'000;

// One expiry of a button's repetition timer, delivered as the event loop would deliver it.
void expire(const NavButton& button) {
  QVERIFY(button.repeatTimer().isActive());
  QTimerEvent event(button.repeatTimer().timerId());
  QCoreApplication::sendEvent(const_cast<QTimer*>(&button.repeatTimer()), &event);
}

const QPoint kOutside(-10, 5);

}  // namespace

// The record navigator of the main window over a users table of five rows, whose server
// refuses to store the name "refused".
class TestDBNavigator : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    database_ = std::make_unique<ScratchDatabase>("userdesk_ui_navigator");
    database_->sql().exec(test::usersTableDdl());
    for (const char* event : {"INSERT", "UPDATE"})
      database_->sql().exec(std::string("CREATE TRIGGER users_refuse_") + event + " BEFORE " +
                            event +
                            " ON users FOR EACH ROW IF NEW.name = 'refused' THEN SIGNAL SQLSTATE "
                            "'45000' SET MESSAGE_TEXT = 'The name is refused'; END IF");
  }

  void cleanupTestCase() { database_.reset(); }

  void init() {
    database_->sql().exec("DELETE FROM users");
    database_->sql().exec(
        "INSERT INTO users VALUES (1, 'A1', 'Ann', 'p1', 1, 1), (2, 'A2', 'Bob', 'p2', 0, 0), "
        "(3, 'A3', 'Cid', 'p3', 1, 0), (4, 'A4', 'Dee', 'p4', 0, 1), (5, 'A5', 'Eve', 'p5', 1, "
        "1)");
    fixture_ =
        std::make_unique<MainWindowFixture>(QString::fromStdString(database_->connectionString()));
    QVERIFY2(fixture_->errors.isEmpty(), qPrintable(fixture_->errors.join(u'\n')));
    QVERIFY(table().isActive());
  }

  void cleanup() { fixture_.reset(); }

  // Which buttons work after a sequence of operations: button names click that button, the
  // other words call the table directly.
  void buttonsFollowTheTable_data() {
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QStringList>("enabled");
    const QStringList all{u"nbFirst"_qs,  u"nbPrior"_qs,  u"nbNext"_qs, u"nbLast"_qs,
                          u"nbInsert"_qs, u"nbDelete"_qs, u"nbEdit"_qs, u"nbRefresh"_qs};
    const QStringList atStart{u"nbNext"_qs,   u"nbLast"_qs, u"nbInsert"_qs,
                              u"nbDelete"_qs, u"nbEdit"_qs, u"nbRefresh"_qs};
    const QStringList atEnd{u"nbFirst"_qs,  u"nbPrior"_qs, u"nbInsert"_qs,
                            u"nbDelete"_qs, u"nbEdit"_qs,  u"nbRefresh"_qs};
    const QStringList editing{u"nbFirst"_qs, u"nbPrior"_qs,  u"nbNext"_qs,
                              u"nbLast"_qs,  u"nbInsert"_qs, u"nbDelete"_qs,
                              u"nbPost"_qs,  u"nbCancel"_qs, u"nbRefresh"_qs};
    auto row = [](const char* name, const QString& operations, const QStringList& enabled) {
      QTest::newRow(name) << operations.split(u' ', Qt::SkipEmptyParts) << enabled;
    };
    row("opened", u""_qs, atStart);
    row("next", u"nbNext"_qs, all);
    row("next, first", u"nbNext nbFirst"_qs, atStart);
    row("next, prior back onto the first row", u"nbNext nbPrior"_qs, all);
    row("next, prior, prior at the first row", u"nbNext nbPrior nbPrior"_qs, atStart);
    row("last", u"nbLast"_qs, atEnd);
    row("prior, next onto the last row", u"nbLast nbPrior nbNext"_qs, all);
    row("next at the last row", u"nbLast nbPrior nbNext nbNext"_qs, atEnd);
    row("edit at the start", u"nbEdit"_qs,
        {u"nbNext"_qs, u"nbLast"_qs, u"nbInsert"_qs, u"nbDelete"_qs, u"nbPost"_qs, u"nbCancel"_qs,
         u"nbRefresh"_qs});
    row("edit, post at the start", u"nbEdit nbPost"_qs, all);
    row("edit, cancel at the start", u"nbEdit nbCancel"_qs, all);
    row("edit, change, post at the end", u"nbLast nbEdit change nbPost"_qs, all);
    row("edit, change, cancel at the end", u"nbLast nbEdit change nbCancel"_qs, all);
    row("refresh at the start", u"nbRefresh"_qs, all);
    row("refresh at the end", u"nbLast nbRefresh"_qs, all);
    row("delete the last row", u"nbLast delete"_qs, all);
    row("delete at the start", u"delete"_qs, all);
    row("insert", u"nbInsert"_qs, editing);
    row("insert, cancel", u"nbInsert nbCancel"_qs, all);
    row("insert, change, post", u"nbInsert change nbPost"_qs, all);
    row("edit on the first row, then a move posts it", u"nbEdit change nbNext nbFirst"_qs, atStart);
    row("empty table", u"delete delete delete delete delete"_qs,
        {u"nbInsert"_qs, u"nbEdit"_qs, u"nbRefresh"_qs});
    row("edit on an empty table inserts", u"delete delete delete delete delete nbEdit"_qs, editing);
    row("closed", u"close"_qs, {});
  }

  void buttonsFollowTheTable() {
    QFETCH(QStringList, operations);
    QFETCH(QStringList, enabled);
    for (const QString& operation : operations) {
      if (operation == u"change") {
        table().findField(u"name"_qs)->setAsText("changed");
      } else if (operation == u"delete") {
        table().deleteRecord();
      } else if (operation == u"close") {
        table().close();
      } else {
        NavButton* button = navigator().findChild<NavButton*>(operation);
        QVERIFY2(button && button->isEnabled(), qPrintable(operation));
        QTest::mouseClick(button, Qt::LeftButton);
      }
    }
    QCoreApplication::processEvents();
    QVERIFY2(fixture_->errors.isEmpty(), qPrintable(fixture_->errors.join(u'\n')));
    QStringList actual;
    for (const NavButton* button : navigator().findChildren<NavButton*>()) {
      if (button->isEnabled()) actual.append(button->objectName());
    }
    QCOMPARE(actual, enabled);
  }

  void priorAndNextRepeatAfterADelayThenFaster() {
    for (const NavButton* button : navigator().findChildren<NavButton*>()) {
      const bool repeats =
          button->kind() == NavigateButton::nbPrior || button->kind() == NavigateButton::nbNext;
      QCOMPARE(button->isRepeating(), repeats);
      if (repeats) {
        QCOMPARE(button->repeatDelay(), 400);
        QCOMPARE(button->repeatInterval(), 100);
      }
    }
  }

  // Moves made by holding nbNext: pointer movements, expiries of its timer and the release
  // (over the button, or elsewhere), in order; "expire" lets the timer run out once.
  void holdingNext_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("recordNumber");
    auto row = [](const char* name, const QString& steps, int recordNumber) {
      QTest::newRow(name) << steps.split(u' ') << recordNumber;
    };
    row("click", u"release"_qs, 2);
    row("held, released over it", u"expire expire expire release"_qs, 5);
    row("held, released elsewhere", u"expire expire leave release"_qs, 3);
    row("released elsewhere before the delay", u"leave release"_qs, 1);
    row("pointer away while the timer expires", u"expire leave expire expire return release"_qs, 3);
    row("pointer away and back before the delay", u"leave return expire release"_qs, 3);
    row("pointer back, timer goes on", u"expire leave return expire release"_qs, 4);
  }

  void holdingNext() {
    QFETCH(QStringList, steps);
    QFETCH(int, recordNumber);
    NavButton& next = *navigator().button(NavigateButton::nbNext);
    next.setRepeatTimes(kNeverDelay, kNeverInterval);
    QTest::mousePress(&next, Qt::LeftButton);
    QVERIFY(next.isDown());
    QCOMPARE(next.repeatTimer().interval(), kNeverDelay);
    QPoint pointer = next.rect().center();
    for (const QString& step : steps) {
      if (step == u"expire") {
        expire(next);
        // After the first expiry the timer keeps the interval, wherever the pointer is.
        QCOMPARE(next.repeatTimer().interval(), kNeverInterval);
      } else if (step == u"leave" || step == u"return") {
        pointer = step == u"leave" ? kOutside : next.rect().center();
        QTest::mouseMove(&next, pointer);
        QCOMPARE(next.isDown(), step == u"return");
        QVERIFY(next.repeatTimer().isActive());
      } else if (step == u"release") {
        QTest::mouseRelease(&next, Qt::LeftButton, {}, pointer);
      }
    }
    QCOMPARE(table().recNo(), recordNumber);
    QVERIFY(!next.isDown());
    QVERIFY(!next.repeatTimer().isActive());
    QVERIFY(fixture_->errors.isEmpty());
  }

  // The end of the table disables nbNext under the held pointer: the timer stops and the
  // release does nothing more.
  void holdingNextStopsAtTheEnd() {
    NavButton& next = *navigator().button(NavigateButton::nbNext);
    next.setRepeatTimes(kNeverDelay, kNeverInterval);
    table().setRecNo(4);
    QTest::mousePress(&next, Qt::LeftButton);
    expire(next);
    QCOMPARE(table().recNo(), 5);
    QVERIFY(next.isEnabled());
    expire(next);
    QVERIFY(table().eof());
    QVERIFY(!next.isEnabled());
    QVERIFY(!next.repeatTimer().isActive());
    QVERIFY(!next.isDown());
    QTest::mouseRelease(&next, Qt::LeftButton);
    QCOMPARE(table().recNo(), 5);
    // Back once, and nbNext works again with a plain click.
    QTest::mouseClick(navigator().button(NavigateButton::nbPrior), Qt::LeftButton);
    QTest::mouseClick(&next, Qt::LeftButton);
    QCOMPARE(table().recNo(), 5);
  }

  // A modal window that opens while nbNext is held ends the press: nothing repeats behind it.
  void modalWindowEndsTheHold() {
    NavButton& next = *navigator().button(NavigateButton::nbNext);
    next.setRepeatTimes(kNeverDelay, kNeverInterval);
    QTest::mousePress(&next, Qt::LeftButton);
    QDialog box(&window());
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    expire(next);
    QVERIFY(!next.repeatTimer().isActive());
    QVERIFY(!next.isDown());
    box.hide();
    QTest::mouseRelease(&next, Qt::LeftButton);
    QCOMPARE(table().recNo(), 1);
  }

  // Holding a button that does not repeat acts once, on the release.
  void otherButtonsActOncePerClick() {
    NavButton& last = *navigator().button(NavigateButton::nbLast);
    QTest::mousePress(&last, Qt::LeftButton);
    QVERIFY(last.isDown());
    QVERIFY(!last.repeatTimer().isActive());
    QCOMPARE(table().recNo(), 1);
    QTest::mouseRelease(&last, Qt::LeftButton);
    QCOMPARE(table().recNo(), 5);
  }

  // A repeated move whose post the server refuses: the repetition stops and the button is up
  // before the one error is reported; the row stays in edit state with the typed value.
  void failingRepeatReportsOnce_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("startRecord");
    QTest::newRow("nbNext") << int(NavigateButton::nbNext) << 2;
    QTest::newRow("nbPrior") << int(NavigateButton::nbPrior) << 4;
  }

  void failingRepeatReportsOnce() {
    QFETCH(int, button);
    QFETCH(int, startRecord);
    NavButton& held = *navigator().button(NavigateButton(button));
    held.setRepeatTimes(kNeverDelay, kNeverInterval);
    table().setRecNo(startRecord);
    table().edit();
    table().findField(u"name"_qs)->setAsText("refused");
    QTest::mousePress(&held, Qt::LeftButton);
    expire(held);
    QVERIFY(!held.repeatTimer().isActive());
    QVERIFY(!held.isDown());
    QVERIFY(!held.isHeld());
    // The box is not open yet: it opens from the event loop, after the press has ended.
    QVERIFY(fixture_->errors.isEmpty());
    // Still holding, the pointer wanders off and back, then lets go over the button.
    QTest::mouseMove(&held, kOutside);
    QTest::mouseMove(&held, held.rect().center());
    QVERIFY(!held.isDown());
    QTest::mouseRelease(&held, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(fixture_->errors, QStringList{u"The name is refused"_qs});
    QCOMPARE(table().state(), DataSetState::Edit);
    QCOMPARE(table().recNo(), startRecord);
    QCOMPARE(table().findField(u"name"_qs)->asText(), QByteArray("refused"));
    // The navigator stays usable: cancel, then a click moves.
    QTest::mouseClick(navigator().button(NavigateButton::nbCancel), Qt::LeftButton);
    QTest::mouseClick(&held, Qt::LeftButton);
    QCOMPARE(table().recNo(), startRecord + (held.kind() == NavigateButton::nbNext ? 1 : -1));
    QCoreApplication::processEvents();
    QCOMPARE(fixture_->errors.size(), 1);
  }

  // Any button whose action fails reports once and stays usable; the table keeps its state.
  void failingClickReportsOnce_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<DataSetState>("state");
    QTest::newRow("nbPost") << u"nbPost"_qs << DataSetState::Edit;
    QTest::newRow("nbLast") << u"nbLast"_qs << DataSetState::Edit;
    QTest::newRow("nbRefresh") << u"nbRefresh"_qs << DataSetState::Edit;
    QTest::newRow("nbInsert") << u"nbInsert"_qs << DataSetState::Edit;
  }

  void failingClickReportsOnce() {
    QFETCH(QString, button);
    QFETCH(DataSetState, state);
    table().edit();
    table().findField(u"name"_qs)->setAsText("refused");
    NavButton* clicked = navigator().findChild<NavButton*>(button);
    QTest::mouseClick(clicked, Qt::LeftButton);
    QVERIFY(!clicked->isDown());
    QCoreApplication::processEvents();
    QCOMPARE(fixture_->errors, QStringList{u"The name is refused"_qs});
    QCOMPARE(table().state(), state);
    QCOMPARE(table().recNo(), 1);
    QCOMPARE(database_->sql().scalar("SELECT name FROM users WHERE id = 1"),
             std::optional<std::string>("Ann"));
    table().findField(u"name"_qs)->setAsText("accepted");
    QTest::mouseClick(navigator().button(NavigateButton::nbPost), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(fixture_->errors.size(), 1);
    QCOMPARE(database_->sql().scalar("SELECT name FROM users WHERE id = 1"),
             std::optional<std::string>("accepted"));
  }

  // A click, held or not, on an enabled or a disabled button leaves the focus where it was;
  // a disabled button does nothing.
  void clicksLeaveTheFocus() {
    window().show();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    window().DBEdit2->setFocus(Qt::MouseFocusReason);
    NavButton& first = *navigator().button(NavigateButton::nbFirst);
    QVERIFY(!first.isEnabled());
    QTest::mouseClick(&first, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), window().DBEdit2);
    QCOMPARE(table().recNo(), 1);
    NavButton& next = *navigator().button(NavigateButton::nbNext);
    next.setRepeatTimes(kNeverDelay, kNeverInterval);
    QTest::mousePress(&next, Qt::LeftButton);
    expire(next);
    QTest::mouseRelease(&next, Qt::LeftButton);
    QCOMPARE(table().recNo(), 3);
    QCOMPARE(QApplication::focusWidget(), window().DBEdit2);
    QTest::mouseClick(navigator().button(NavigateButton::nbEdit), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), window().DBEdit2);
    QCOMPARE(table().state(), DataSetState::Edit);
  }

 private:
  TForm1& window() { return *fixture_->window; }
  TADOTable& table() { return *window().ADOTable1; }
  TDBNavigator& navigator() { return *window().DBNavigator1; }

  std::unique_ptr<ScratchDatabase> database_;
  std::unique_ptr<MainWindowFixture> fixture_;
};

}  // namespace userdesk::ui

QTEST_MAIN(userdesk::ui::TestDBNavigator)
#include "tst_db_navigator.moc"
