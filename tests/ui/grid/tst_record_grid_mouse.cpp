// SPDX-License-Identifier: MIT
#include <QDialog>
#include <QScrollBar>
#include <QtTest>

#include "data/ado_table.h"
#include "data/field.h"
#include "grid_fixture.h"
#include "reporting_application.h"
#include "support/sql_client.h"
#include "ui/controls/db_edit.h"
#include "ui/grid/db_grid.h"

namespace userdesk::ui {

using namespace data;

using test::GridFixture;
using test::ScratchDatabase;

// The grid's mouse, its vertical scroll bar and wheel, and the focus leaving it, on the main
// window against the server.
class TestRecordGridMouse : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    database_ = std::make_unique<ScratchDatabase>("userdesk_ui_grid_mouse");
    GridFixture::createTable(*database_);
  }

  void cleanupTestCase() { database_.reset(); }

  void init() {
    grid_ = std::make_unique<GridFixture>(*database_);
    QVERIFY(grid_->open());
  }

  void cleanup() {
    QVERIFY2(grid_->errors().isEmpty(), qPrintable(grid_->errors().join(u'\n')));
    grid_.reset();
  }

  // A press on a row's cell or indicator moves by the difference of rows; a cell also takes
  // its column. Any button does it.
  void pressMovesToTheRow_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");  // -1: the indicator
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<int>("currentColumn");
    QTest::newRow("cell") << 4 << 1 << int(Qt::LeftButton) << 5 << 1;
    QTest::newRow("indicator") << 2 << -1 << int(Qt::LeftButton) << 3 << 0;
    QTest::newRow("right button") << 6 << 1 << int(Qt::RightButton) << 7 << 1;
    QTest::newRow("current row, other column") << 0 << 1 << int(Qt::LeftButton) << 1 << 1;
  }

  void pressMovesToTheRow() {
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, button);
    grid_->clickCell(line, column, Qt::MouseButton(button));
    QTEST(table().recNo(), "recNo");
    QTEST(grid().currentColumn(), "currentColumn");
    QCOMPARE(table().state(), DataSetState::Browse);
    QVERIFY(!QApplication::activePopupWidget());
  }

  // Leaving a changed row by a press posts it; a press on another cell of the same row does not.
  void pressPostsTheRowLeft() {
    table().edit();
    window().ADOTable1name->setAsText("Changed");
    grid_->clickCell(0, 1);
    QCOMPARE(table().state(), DataSetState::Edit);
    QCOMPARE(grid_->countWhere("name = 'Changed'"), 0);
    grid_->clickCell(3, 0);
    QCOMPARE(table().state(), DataSetState::Browse);
    QCOMPARE(table().recNo(), 4);
    QCOMPARE(grid_->countWhere("id = 1 AND name = 'Changed'"), 1);
  }

  // A press that cannot move, because the row left cannot be posted, leaves the cell.
  void refusedPostLeavesTheCell() {
    grid_->sql().exec(
        "CREATE TRIGGER refuse_name BEFORE UPDATE ON users FOR EACH ROW "
        "IF NEW.name = 'refused' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'No such name'; "
        "END IF");
    table().setRecNo(3);
    table().edit();
    window().ADOTable1name->setAsText("refused");
    grid_->clickCell(6, 1);
    grid_->sql().exec("DROP TRIGGER refuse_name");
    QCOMPARE(grid_->errors(), QStringList{u"No such name"_qs});
    grid_->errors().clear();
    QCOMPARE(table().state(), DataSetState::Edit);
    QCOMPARE(table().currentRow(), 2);
    QCOMPARE(grid().currentColumn(), 0);
    QCOMPARE(window().ADOTable1name->asText(), "refused");
  }

  // A double click acts as a press.
  void doubleClickActsAsPress() {
    QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, grid().cellRect(5, 1).center());
    QCOMPARE(table().recNo(), 6);
    QCOMPARE(grid().currentColumn(), 1);
  }

  // Dragging a title's right edge resizes the column, but never to 1 pixel or less.
  void titleEdgeResizes_data() {
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("width");
    QTest::newRow("wider") << 25 << 105;
    QTest::newRow("narrower") << -30 << 50;
    QTest::newRow("to 2 pixels") << -78 << 2;
    QTest::newRow("to 1 pixel") << -79 << 80;
    QTest::newRow("past the left edge") << -120 << 80;
  }

  void titleEdgeResizes() {
    QFETCH(int, distance);
    const QRect title = grid().titleRect(0);
    const QPoint edge(title.right() + 1, title.center().y());
    QTest::mousePress(grid().viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(grid().viewport(), edge + QPoint(distance, 0));
    QTest::mouseRelease(grid().viewport(), Qt::LeftButton, {}, edge + QPoint(distance, 0));
    QTEST(grid().columns()[0].width, "width");
    QCOMPARE(grid().columns()[1].width, 80);
  }

  // Dragging a title over the other column swaps the two in the grid only; a press without
  // dragging, and one on the corner, do nothing.
  void titleDragMovesTheColumn() {
    QTest::keyClick(&grid(), Qt::Key_Right);  // the name column is current
    const QPoint from = grid().titleRect(0).center();
    const QPoint to = grid().titleRect(1).center();
    QTest::mousePress(grid().viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(grid().viewport(), (from + to) / 2);
    QTest::mouseMove(grid().viewport(), to);
    QTest::mouseRelease(grid().viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(grid().columns()[0].fieldName, u"name"_qs);
    QCOMPARE(grid().columns()[1].fieldName, u"number"_qs);
    QCOMPARE(grid().columnTitle(0), u"姓名"_qs);
    QCOMPARE(grid().currentColumn(), 0);  // still the name column
    QCOMPARE(window().ADOTable1->fields()[1]->fieldName(), u"number"_qs);

    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().titleRect(1).center());
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().titleRect(-1).center());
    QCOMPARE(grid().columns()[0].fieldName, u"name"_qs);
    QCOMPARE(grid().currentColumn(), 0);
    QCOMPARE(table().recNo(), 1);
  }

  // No menu on the right button anywhere, the scroll bar included.
  void noContextMenus() {
    QWidget* targets[] = {grid().viewport(), grid().verticalScrollBar(), &grid()};
    for (QWidget* target : targets) {
      bool menuShown = false;
      QTimer::singleShot(0, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
          menuShown = true;
          popup->close();
        }
      });
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 30),
                              target->mapToGlobal(QPoint(5, 30)));
      QApplication::sendEvent(target, &event);
      QTest::qWait(1);
      QVERIFY2(!menuShown, qPrintable(target->metaObject()->className()));
    }
  }

  // The vertical bar stands for record numbers and drives the table.
  void scrollBarActions_data() {
    QTest::addColumn<int>("startRecord");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("recNo");
    QTest::newRow("arrow down: the row below the bottom row")
        << 1 << +QAbstractSlider::SliderSingleStepAdd << 18;
    QTest::newRow("arrow up: the row above the top row")
        << 40 << +QAbstractSlider::SliderSingleStepSub << 23;
    QTest::newRow("arrow up at the top") << 1 << +QAbstractSlider::SliderSingleStepSub << 1;
    QTest::newRow("page down") << 1 << +QAbstractSlider::SliderPageStepAdd << 18;
    QTest::newRow("page up") << 30 << +QAbstractSlider::SliderPageStepSub << 13;
    QTest::newRow("bottom") << 5 << +QAbstractSlider::SliderToMaximum << 40;
    QTest::newRow("top") << 35 << +QAbstractSlider::SliderToMinimum << 1;
  }

  void scrollBarActions() {
    QFETCH(int, startRecord);
    QFETCH(int, action);
    table().setRecNo(startRecord);
    QScrollBar* bar = grid().verticalScrollBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), startRecord);
    bar->triggerAction(QAbstractSlider::SliderAction(action));
    QTEST(table().recNo(), "recNo");
    QCOMPARE(bar->value(), table().recNo());
    QCOMPARE(bar->pageStep(), grid().visibleRowCount());
    QCOMPARE(bar->maximum(), 40);
  }

  // A dragged thumb does nothing until it is released, then goes to its record number.
  void thumbGoesToItsRecordOnRelease_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("recNo");
    QTest::newRow("middle") << 25 << 25;
    QTest::newRow("first") << 1 << 1;
    QTest::newRow("last") << 40 << 40;
  }

  void thumbGoesToItsRecordOnRelease() {
    QFETCH(int, position);
    table().setRecNo(10);
    table().edit();
    window().ADOTable1name->setAsText("Changed");
    QScrollBar* bar = grid().verticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(position);
    QCOMPARE(table().recNo(), 10);
    QCOMPARE(table().state(), DataSetState::Edit);
    bar->setSliderDown(false);
    QTEST(table().recNo(), "recNo");
    QCOMPARE(bar->value(), table().recNo());
    // The row left was posted by the browse check first.
    QCOMPARE(grid_->countWhere("id = 10 AND name = 'Changed'"), 1);
  }

  // Using the bar gives the grid the focus; the bar is hidden below two rows.
  void scrollBarTakesTheFocus() {
    window().DBEdit2->setFocus();
    QScrollBar* bar = grid().verticalScrollBar();
    const QPoint downArrow(bar->width() / 2, bar->height() - 3);
    QTest::mousePress(bar, Qt::LeftButton, {}, downArrow);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, downArrow);
    QCOMPARE(QApplication::focusWidget(), &grid());
    QCOMPARE(table().recNo(), 18);

    grid_->sql().exec("DELETE FROM users WHERE id > 1");
    table().refresh();
    QVERIFY(!bar->isVisible());
  }

  // Each notch of the wheel moves three rows, and the bar follows.
  void wheelMovesThreeRowsANotch() {
    auto turn = [this](int delta) {
      const QPointF at = grid().cellRect(2, 0).center();
      QWheelEvent event(at, grid().viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(grid().viewport(), &event);
    };
    turn(-120);
    QCOMPARE(table().recNo(), 4);
    turn(-240);
    QCOMPARE(table().recNo(), 10);
    turn(60);
    QCOMPARE(table().recNo(), 10);
    turn(60);
    QCOMPARE(table().recNo(), 7);
    QCOMPARE(grid().verticalScrollBar()->value(), 7);
  }

  // Focus moving to another control drops an untouched new row and keeps a changed one; a
  // dialog taking the focus is not a leave.
  void focusLeaving_data() {
    QTest::addColumn<bool>("touched");
    QTest::addColumn<bool>("toDialog");
    QTest::addColumn<QString>("state");
    QTest::newRow("untouched new row") << false << false << "browse";
    QTest::newRow("changed new row") << true << false << "insert";
    QTest::newRow("a dialog is not a leave") << false << true << "insert";
  }

  void focusLeaving() {
    QFETCH(bool, touched);
    QFETCH(bool, toDialog);
    table().setRecNo(3);
    QTest::keyClick(&grid(), Qt::Key_Insert);
    if (touched) window().ADOTable1number->setAsText("NEW");
    if (toDialog) {
      QDialog dialog(&window());
      dialog.show();
      QVERIFY(QTest::qWaitForWindowActive(&dialog));
      QCOMPARE(table().state(), DataSetState::Insert);
    } else {
      QTest::mouseClick(window().DBEdit2, Qt::LeftButton);
      QCOMPARE(QApplication::focusWidget(), window().DBEdit2);
    }
    QFETCH(QString, state);
    QCOMPARE(table().state() == DataSetState::Insert ? u"insert"_qs : u"browse"_qs, state);
    QCOMPARE(grid_->countWhere("1 = 1"), 40);
  }

  // The current cell is marked by a dotted rectangle while the grid has the focus.
  void dottedFocusRectangle() {
    const QRect cell = grid().cellRect(0, 0);
    auto image = [this] { return grid().viewport()->grab().toImage(); };
    const QColor highlightText = grid().palette().color(QPalette::HighlightedText);
    const QColor highlight = grid().palette().color(QPalette::Highlight);
    QImage shown = image();
    // Alternate pixels of the top edge: a dot, a gap.
    const int y = cell.top();
    int dots = 0, gaps = 0;
    for (int x = cell.left() + 2; x < cell.left() + 12; ++x) {
      const QColor pixel = shown.pixelColor(x, y);
      if (pixel == highlightText) ++dots;
      if (pixel == highlight) ++gaps;
    }
    QCOMPARE(dots, 5);
    QCOMPARE(gaps, 5);
    window().DBEdit2->setFocus();
    shown = image();
    QVERIFY(shown.pixelColor(cell.left() + 2, y) != highlight);
    QVERIFY(shown.pixelColor(cell.left() + 3, y) != highlight);
  }

 private:
  TForm1& window() { return grid_->window(); }
  TDBGrid& grid() { return grid_->grid(); }
  TADOTable& table() { return grid_->table(); }

  std::unique_ptr<ScratchDatabase> database_;
  std::unique_ptr<GridFixture> grid_;
};

}  // namespace userdesk::ui

USERDESK_TEST_MAIN(userdesk::ui::TestRecordGridMouse)
#include "tst_record_grid_mouse.moc"
