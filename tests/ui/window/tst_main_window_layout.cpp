// SPDX-License-Identifier: MIT
#include <QFontMetrics>
#include <QMenuBar>
#include <QScrollBar>
#include <QtTest>

#include "main_window_fixture.h"
#include "ui/controls/db_check_box.h"
#include "ui/controls/db_edit.h"
#include "ui/controls/db_radio_group.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_button.h"
#include "ui/controls/label.h"
#include "ui/drawing/scaling.h"
#include "ui/grid/db_grid.h"
#include "ui/navigator/db_navigator.h"
#include "ui/navigator/nav_button.h"

namespace userdesk::ui {

using namespace data;

using test::kUnreachableConnectionString;
using test::MainWindowFixture;

namespace {

// How a control's final bounds follow from its stored ones.
enum class Sizing {
  Stored,       // the stored bounds, scaled with the text height
  Caption,      // a label: the size of its caption
  EditHeight,   // an edit: one line of its font plus 8 pixels
  RadioButton,  // a button of the radio group, arranged by the group
  NavButton,    // a navigator button: a tenth of the navigator
};

// The edge-wise scaling rule: each edge moves to round(edge * h / 13).
QRect scaled(const QRect& stored, int textHeight) {
  auto edge = [textHeight](int value) { return qRound(value * textHeight / 13.0); };
  const int left = edge(stored.left());
  const int top = edge(stored.top());
  // Uses x() + width() because QRect::right() is one pixel less than the true edge.
  return QRect(left, top, edge(stored.x() + stored.width()) - left,
               edge(stored.y() + stored.height()) - top);
}

// Finds a control by its name in the geometry table. The names RadioButton0 and RadioButton1 exist
// only in that table: their last digit is the index among the group's buttons, so it works for
// single digits only.
QWidget* control(TForm1& window, const QString& name) {
  if (name.startsWith(u"RadioButton")) {
    const int index = name.back().digitValue();
    return window.DBRadioGroup1->findChildren<GroupButton*>().at(index);
  }
  QWidget* widget = window.findChild<QWidget*>(name);
  // Aborts the whole run, so callers may use the result without a null check.
  if (!widget) qFatal("no control %s", qPrintable(name));
  return widget;
}

// Works out where a control should be from its stored bounds and the window's actual font. Radio
// and navigator buttons are derived from the actual geometry of their parent, so they are right
// only if the parent is, which its own row checks.
QRect expectedBounds(TForm1& window, const QString& name, const QRect& stored, Sizing sizing) {
  const QFontMetrics metrics(window.font());
  const int textHeight = metrics.height();
  QRect bounds = scaled(stored, textHeight);
  switch (sizing) {
    case Sizing::Stored:
      break;
    case Sizing::Caption: {
      // The cast relies on Sizing::Caption being used only for the TLabel rows.
      const QString caption = toQString(static_cast<TLabel*>(control(window, name))->caption());
      // Only the size is replaced, and the scaled top left corner stays.
      bounds.setSize(QSize(metrics.horizontalAdvance(caption), textHeight));
      break;
    }
    case Sizing::EditHeight:
      // At the base text height this gives 13 + 8 = 21, the stored height of the edits.
      bounds.setHeight(textHeight + 8);
      break;
    case Sizing::RadioButton: {
      const QRect group = window.DBRadioGroup1->geometry();
      const int width = (group.width() - 10) / 2;
      const int height = group.height() - textHeight - 5;
      // The integer division turns the stored x into a column: 8 / 75 is 0 and 83 / 75 is 1. For
      // the unscaled 161 by 49 group the width is 151 / 2 = 75 and the height 49 - 13 - 5 = 31, so
      // the second button starts at 8 + 75 = 83.
      bounds = QRect(8 + stored.x() / 75 * width, textHeight + 1, width, height);
      break;
    }
    case Sizing::NavButton: {
      const int width = window.DBNavigator1->width() / 10;
      // The stored x divided by 38 is the button's position in the row, so 76 gives 2. Multiplying
      // by the current width places it, and pixels left over from the division by ten stay unused
      // at the right.
      bounds = QRect(stored.x() / 38 * width, 0, width, window.DBNavigator1->height());
      break;
    }
  }
  return bounds;
}

}  // namespace

}  // namespace userdesk::ui

// Lets QTest carry a Sizing in a data column. The macro has to stand at global scope and ahead of
// the first use, which is why the namespace is closed and opened again around it.
Q_DECLARE_METATYPE(userdesk::ui::Sizing)

namespace userdesk::ui {

// Checks the window's bounds, scaling, scrolling and captions without a database. Each test builds
// its own window on a connection string that cannot be reached, so the controls stay without data.
class TestMainWindowLayout : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs after every test, even a failed one. Without it the 120 set by geometry() or
  // scaledLayoutScrolls() would carry over into tests that expect the unscaled range of 380 by
  // 385.
  void cleanup() { overrideScreenPixelsPerInch(0); }

  void window() {
    MainWindowFixture fixture(kUnreachableConnectionString);
    TForm1& window = *fixture.window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Velmora+MySql 4.0+ADO+MyOleDb 測試"));
    QCOMPARE(window.pos(), QPoint(193, 107));
    QCOMPARE(window.size(), QSize(396, 424));
    // Equal minimum and maximum sizes would mean a window that cannot be resized.
    QVERIFY(window.minimumSize() != window.maximumSize());
    QVERIFY(window.windowFlags() & Qt::WindowMinMaxButtonsHint);
    // Building the form must not show it. The tests that need it on screen call show() themselves.
    QVERIFY(!window.isVisible());
    QCOMPARE(window.palette().color(QPalette::Window),
             QApplication::palette().color(QPalette::Button));
    QCOMPARE(window.font().pixelSize(), 11);
    // A text height of 13 makes the scaling factor h / 13 exactly 1. The exact pixel values in the
    // other tests rest on this font measuring the same.
    QCOMPARE(QFontMetrics(window.font()).height(), 13);
    QVERIFY(!window.font().bold() && !window.font().italic());
    QVERIFY(!window.findChild<QMenuBar*>());
    for (const QWidget* widget : window.findChildren<QWidget*>())
      QVERIFY2(widget->toolTip().isEmpty(), qPrintable(widget->objectName()));
    // Both data components failed to open against a server that is not there, and said so.
    QVERIFY(!fixture.errors.isEmpty());
  }

  void geometry_data() {
    QTest::addColumn<int>("pixelsPerInch");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<Sizing>("sizing");
    // Stored bounds are relative to the named parent, so the check box at (8, 24) is placed inside
    // GroupBox1.
    struct Row {
      const char* name;
      const char* parent;
      QRect stored;
      Sizing sizing;
    };
    // The stored label width of 120 is deliberately not what the control should have, since
    // Sizing::Caption replaces it with the width of the text.
    const Row rows[] = {
        {"Label1", "ClientArea", {216, 40, 120, 13}, Sizing::Caption},
        {"Label2", "ClientArea", {216, 80, 120, 13}, Sizing::Caption},
        {"Label3", "ClientArea", {216, 120, 120, 13}, Sizing::Caption},
        {"DBGrid1", "ClientArea", {0, 40, 209, 345}, Sizing::Stored},
        {"DBNavigator1", "ClientArea", {0, 0, 380, 33}, Sizing::Stored},
        {"DBEdit1", "ClientArea", {216, 56, 160, 21}, Sizing::EditHeight},
        {"DBEdit2", "ClientArea", {216, 96, 160, 21}, Sizing::EditHeight},
        {"DBEdit3", "ClientArea", {216, 136, 160, 21}, Sizing::EditHeight},
        {"DBRadioGroup1", "ClientArea", {216, 168, 161, 49}, Sizing::Stored},
        {"RadioButton0", "DBRadioGroup1", {8, 14, 75, 31}, Sizing::RadioButton},
        {"RadioButton1", "DBRadioGroup1", {83, 14, 75, 31}, Sizing::RadioButton},
        {"GroupBox1", "ClientArea", {216, 224, 161, 161}, Sizing::Stored},
        {"DBCheckBox1", "GroupBox1", {8, 24, 97, 17}, Sizing::Stored},
        {"nbFirst", "DBNavigator1", {0, 0, 38, 33}, Sizing::NavButton},
        {"nbPrior", "DBNavigator1", {38, 0, 38, 33}, Sizing::NavButton},
        {"nbNext", "DBNavigator1", {76, 0, 38, 33}, Sizing::NavButton},
        {"nbLast", "DBNavigator1", {114, 0, 38, 33}, Sizing::NavButton},
        {"nbInsert", "DBNavigator1", {152, 0, 38, 33}, Sizing::NavButton},
        {"nbDelete", "DBNavigator1", {190, 0, 38, 33}, Sizing::NavButton},
        {"nbEdit", "DBNavigator1", {228, 0, 38, 33}, Sizing::NavButton},
        {"nbPost", "DBNavigator1", {266, 0, 38, 33}, Sizing::NavButton},
        {"nbCancel", "DBNavigator1", {304, 0, 38, 33}, Sizing::NavButton},
        {"nbRefresh", "DBNavigator1", {342, 0, 38, 33}, Sizing::NavButton},
    };
    // Runs the 23 controls at both densities, which makes 46 data rows. The density is part of the
    // row name so that a failure shows which one it was.
    for (int pixelsPerInch : {96, 120}) {
      for (const Row& row : rows) {
        QTest::addRow("%d dpi %s", pixelsPerInch, row.name)
            << pixelsPerInch << QString::fromLatin1(row.name) << QString::fromLatin1(row.parent)
            << row.stored << row.sizing;
      }
    }
  }

  void geometry() {
    QFETCH(int, pixelsPerInch);
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, stored);
    QFETCH(Sizing, sizing);
    // Must come before the fixture, because the window takes its font and scale while it is being
    // built.
    overrideScreenPixelsPerInch(pixelsPerInch);
    MainWindowFixture fixture(kUnreachableConnectionString);
    TForm1& window = *fixture.window;

    // At 120 this is round(13.75) = 14.
    QCOMPARE(window.font().pixelSize(), qRound(11 * pixelsPerInch / 96.0));
    // The text height is fixed only at 96. At 120 it depends on the font, so expectedBounds()
    // measures it instead.
    if (pixelsPerInch == 96) QCOMPARE(QFontMetrics(window.font()).height(), 13);
    QWidget* widget = control(window, name);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    const QRect expected = expectedBounds(window, name, stored, sizing);
    QCOMPARE(widget->geometry(), expected);
    // Checks the rules in expectedBounds() as well: at 96 they must give back the stored numbers.
    // Labels are left out because their width follows the caption.
    if (pixelsPerInch == 96 && sizing != Sizing::Caption) QCOMPARE(widget->geometry(), stored);
    // The window itself is never scaled.
    QCOMPARE(window.pos(), QPoint(193, 107));
    QCOMPARE(window.size(), QSize(396, 424));
  }

  void scaledLayoutScrolls() {
    overrideScreenPixelsPerInch(120);
    MainWindowFixture fixture(kUnreachableConnectionString);
    TForm1& window = *fixture.window;
    const int textHeight = QFontMetrics(window.font()).height();
    // With a text height of 13 nothing would be scaled, and the range would be no larger than the
    // unscaled one.
    QVERIFY(textHeight > 13);
    // The range ends at the outermost edges of the controls: 380 is the right edge of the
    // navigator and 385 the bottom of the grid, 40 + 345. At a text height of 16 it would be 468
    // by 474, more than the 396 by 424 window.
    QCOMPARE(window.scrollRange(),
             QSize(qRound(380 * textHeight / 13.0), qRound(385 * textHeight / 13.0)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.horizontalScrollBar()->isVisible());
    QTRY_VERIFY(window.verticalScrollBar()->isVisible());
  }

  void scrollBars_data() {
    QTest::addColumn<QSize>("clientSize");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");
    QTest::newRow("as designed") << QSize(396, 424) << false << false;
    // The boundary case: a client area equal to the range needs no bars, while one pixel less in
    // either direction, as in the rows below, brings one.
    QTest::newRow("exactly the range") << QSize(380, 385) << false << false;
    QTest::newRow("larger") << QSize(600, 500) << false << false;
    // The height still has 424 - 385 = 39 pixels to spare, so only the horizontal bar is expected.
    QTest::newRow("one pixel narrower") << QSize(379, 424) << true << false;
    QTest::newRow("one pixel lower") << QSize(396, 384) << false << true;
    QTest::newRow("smaller both ways") << QSize(250, 200) << true << true;
  }

  void scrollBars() {
    QFETCH(QSize, clientSize);
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);
    MainWindowFixture fixture(kUnreachableConnectionString);
    TForm1& window = *fixture.window;
    QCOMPARE(window.scrollRange(), QSize(380, 385));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(clientSize);
    // Resizing a shown window may take effect only after events are handled, so the size is polled
    // before the bars are checked.
    QTRY_COMPARE(window.size(), clientSize);
    // The bars come and go once the resize has been handled.
    QTRY_COMPARE(window.horizontalScrollBar()->isVisible(), horizontal);
    QTRY_COMPARE(window.verticalScrollBar()->isVisible(), vertical);
    // Nothing moves or grows with the window.
    QCOMPARE(window.DBGrid1->geometry(), QRect(0, 40, 209, 345));
    QCOMPARE(window.GroupBox1->geometry(), QRect(216, 224, 161, 161));
  }

  void controlsScrollTogether() {
    MainWindowFixture fixture(kUnreachableConnectionString);
    TForm1& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Leaves at least 130 pixels to scroll across and 185 down, so the values 30 and 50 set below
    // are within the bars' ranges.
    window.resize(250, 200);
    QTRY_VERIFY(window.horizontalScrollBar()->isVisible());
    QTRY_VERIFY(window.verticalScrollBar()->isVisible());
    window.horizontalScrollBar()->setValue(30);
    window.verticalScrollBar()->setValue(50);
    // Scrolling moves the client area as a whole, so each control keeps its pos() and only its
    // place in the window changes. DBGrid1 at (0, 40) ends up at (-30, -10). The casts give the
    // list a single element type.
    for (QWidget* control :
         {static_cast<QWidget*>(window.DBGrid1), static_cast<QWidget*>(window.DBEdit1),
          static_cast<QWidget*>(window.DBNavigator1), static_cast<QWidget*>(window.GroupBox1)}) {
      QCOMPARE(control->mapTo(&window, QPoint(0, 0)), control->pos() - QPoint(30, 50));
    }
  }

  void scrollRangeFollowsControls() {
    MainWindowFixture fixture(kUnreachableConnectionString);
    TForm1& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Puts the right and bottom edges at 300 + 161 = 461, beyond all the other controls. The range
    // is compared without waiting, so it has to be up to date at once.
    window.GroupBox1->move(300, 300);
    QCOMPARE(window.scrollRange(), QSize(461, 461));
    // A hidden control no longer counts, and the navigator and the grid set the range again.
    window.GroupBox1->hide();
    QCOMPARE(window.scrollRange(), QSize(380, 385));
  }

  void captions_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("radioButtons");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("checkBox");
    QTest::addColumn<QStringList>("columnTitles");
    QTest::newRow("UTF-8") << QByteArray("C.UTF-8")
                           << QStringLiteral("Velmora+MySql 4.0+ADO+MyOleDb 測試")
                           << QStringList{u"使用者帳號"_qs, u"姓名"_qs, u"密碼"_qs}
                           << QStringList{u"繁體中文"_qs, u"簡體中文"_qs}
                           << QStringList{u"語系選擇"_qs, u"興趣"_qs} << u"旅遊"_qs
                           << QStringList{u"使用者帳號"_qs, u"姓名"_qs};
    // In the C locale each character that cannot be represented becomes one question mark, so the
    // five of 使用者帳號 give five. The ASCII part of the title is unchanged.
    QTest::newRow("ASCII") << QByteArray("C") << QStringLiteral("Velmora+MySql 4.0+ADO+MyOleDb ??")
                           << QStringList{u"?????"_qs, u"??"_qs, u"??"_qs}
                           << QStringList{u"????"_qs, u"????"_qs}
                           << QStringList{u"????"_qs, u"??"_qs} << u"??"_qs
                           << QStringList{u"?????"_qs, u"??"_qs};
  }

  void captions() {
    QFETCH(QByteArray, locale);
    QFETCH(QString, title);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, radioButtons);
    QFETCH(QStringList, groups);
    QFETCH(QString, checkBox);
    QFETCH(QStringList, columnTitles);
    // The locale is handed over while the window is being built, as the captions are expected in
    // their converted form from the start.
    MainWindowFixture fixture(kUnreachableConnectionString, locale.constData());
    TForm1& window = *fixture.window;
    auto shown = [](const Text& text) { return toQString(text); };
    QCOMPARE(window.windowTitle(), title);
    QCOMPARE((QStringList{shown(window.Label1->caption()), shown(window.Label2->caption()),
                          shown(window.Label3->caption())}),
             labels);
    // The expected texts are in creation order, the order in which findChildren() returns direct
    // children.
    QStringList buttons;
    for (const GroupButton* button : window.DBRadioGroup1->findChildren<GroupButton*>())
      buttons.append(button->text());
    QCOMPARE(buttons, radioButtons);
    QCOMPARE(
        (QStringList{shown(window.DBRadioGroup1->caption()), shown(window.GroupBox1->caption())}),
        groups);
    QCOMPARE(window.DBCheckBox1->text(), checkBox);
    QCOMPARE((QStringList{window.DBGrid1->columnTitle(0), window.DBGrid1->columnTitle(1)}),
             columnTitles);
    // Each label is as wide as its caption as shown, not the stored 120.
    QCOMPARE(window.Label1->width(), QFontMetrics(window.font()).horizontalAdvance(labels[0]));
  }

  void controlsWithoutData() {
    MainWindowFixture fixture(kUnreachableConnectionString);
    TForm1& window = *fixture.window;
    QVERIFY(window.DBEdit1->text().isEmpty());
    QCOMPARE(window.DBRadioGroup1->itemIndex(), -1);
    // Without an open table the box is plainly unchecked. The partially checked state is for a
    // null or unknown value in an actual row.
    QCOMPARE(window.DBCheckBox1->checkState(), Qt::Unchecked);
    // With no open table there is no record to move to or edit, so all the navigator buttons must
    // be disabled.
    for (const NavButton* button : window.DBNavigator1->findChildren<NavButton*>())
      QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    // Masking belongs to the control and not to the data, so it must be in place even when no row
    // was ever loaded.
    QCOMPARE(window.DBEdit3->passwordChar(), QByteArray("*"));
    QCOMPARE(window.DBEdit3->echoMode(), QLineEdit::Password);
  }
};

}  // namespace userdesk::ui

QTEST_MAIN(userdesk::ui::TestMainWindowLayout)
#include "tst_main_window_layout.moc"
