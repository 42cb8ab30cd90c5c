// SPDX-License-Identifier: MIT
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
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

// The grid's in-place editor on the main window against the server: starting an edit, the
// pending cell text and when it is written, the Esc rule, the keys the editor leaves to the
// grid, and the size limit.
class TestRecordGridEditor : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    database_ = std::make_unique<ScratchDatabase>("userdesk_ui_grid_editor");
    GridFixture::createTable(*database_);
  }

  void cleanupTestCase() { database_.reset(); }

  void init() {
    grid_ = std::make_unique<GridFixture>(*database_);
    QVERIFY(grid_->open());
    table().setRecNo(3);
    QTest::keyClick(&grid(), Qt::Key_End);  // the name column
  }

  void cleanup() {
    if (grid_) QVERIFY2(grid_->errors().isEmpty(), qPrintable(grid_->errors().join(u'\n')));
    grid_.reset();
  }

  // A character opens the editor, replaces the cell's text and puts the row in edit state;
  // Enter writes the text into the field without posting; moving to another row posts it.
  void typingEditsTheCell() {
    typeText("Zoe");
    QVERIFY(grid().isEditorShown());
    QCOMPARE(editor().text(), u"Zoe"_qs);
    QCOMPARE(table().state(), DataSetState::Edit);
    QVERIFY(grid().isCellModified());
    QCOMPARE(window().ADOTable1name->asText(), "N03");

    QTest::keyClick(&editor(), Qt::Key_Return);
    QVERIFY(!grid().isEditorShown());
    QVERIFY(!grid().isCellModified());
    QCOMPARE(window().ADOTable1name->asText(), "Zoe");
    QCOMPARE(window().DBEdit2->text(), u"Zoe"_qs);  // the detail editor shows it at once
    QCOMPARE(table().state(), DataSetState::Edit);
    QCOMPARE(grid_->countWhere("name = 'Zoe'"), 0);
    QCOMPARE(QApplication::focusWidget(), &grid());

    QTest::keyClick(&grid(), Qt::Key_Down);
    QCOMPARE(table().state(), DataSetState::Browse);
    QCOMPARE(table().recNo(), 4);
    QCOMPARE(grid_->countWhere("id = 3 AND name = 'Zoe'"), 1);
  }

  // What writes the pending cell text: each of these, without posting the row.
  void pendingTextIsWritten_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("shift+tab") << "backtab";
    QTest::newRow("column change") << "left";
    QTest::newRow("click on another cell of the row") << "click";
    QTest::newRow("click on a title") << "title";
    QTest::newRow("focus leaving") << "leave";
    QTest::newRow("the table's write request") << "updateRecord";
  }

  void pendingTextIsWritten() {
    QFETCH(QString, how);
    typeText("Ann");
    if (how == u"backtab")
      QTest::keyClick(&editor(), Qt::Key_Backtab, Qt::ShiftModifier);
    else if (how == u"left")
      QTest::keyClick(&grid(), Qt::Key_Left, Qt::ControlModifier);
    else if (how == u"click")
      grid_->clickCell(grid().currentLine(), 0);
    else if (how == u"title")
      QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().titleRect(1).center());
    else if (how == u"leave")
      QTest::mouseClick(window().DBEdit1, Qt::LeftButton);
    else
      table().updateRecord();
    QCOMPARE(window().ADOTable1name->asText(), "Ann");
    QVERIFY(!grid().isCellModified());
    QCOMPARE(table().state(), DataSetState::Edit);
    QCOMPARE(table().recNo(), 3);
    QCOMPARE(grid_->countWhere("name = 'Ann'"), 0);
    if (how != u"updateRecord") QVERIFY(!grid().isEditorShown());
  }

  // The first Esc undoes the cell, the second the row; after a write one Esc undoes the row.
  void escRule() {
    typeText("Bea");
    QTest::keyClick(&editor(), Qt::Key_Escape);
    QVERIFY(!grid().isEditorShown());
    QVERIFY(!grid().isCellModified());
    QCOMPARE(editor().text(), u"N03"_qs);
    QCOMPARE(table().state(), DataSetState::Edit);
    QTest::keyClick(&grid(), Qt::Key_Escape);
    QCOMPARE(table().state(), DataSetState::Browse);

    typeText("Cy");
    QTest::keyClick(&editor(), Qt::Key_Return);
    QTest::keyClick(&grid(), Qt::Key_Escape);
    QCOMPARE(table().state(), DataSetState::Browse);
    QCOMPARE(window().ADOTable1name->asText(), "N03");
    QCOMPARE(grid_->countWhere("id = 3 AND name = 'N03'"), 1);
  }

  // Keys the editor leaves to the grid, and keys it keeps.
  void keysWithTheEditor() {
    QTest::keyClick(&grid(), Qt::Key_F2);
    QVERIFY(grid().isEditorShown());
    QCOMPARE(editor().cursorPosition(), 3);
    QVERIFY(!editor().hasSelectedText());
    QVERIFY(!grid().isCellModified());
    QCOMPARE(table().state(), DataSetState::Browse);  // opening does not edit

    // Left, Right, Home and End move the caret only.
    QTest::keyClick(&editor(), Qt::Key_Home);
    QTest::keyClick(&editor(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(&editor(), Qt::Key_Left);
    QCOMPARE(grid().currentColumn(), 1);
    QVERIFY(grid().isEditorShown());

    // Ctrl+Down, Ctrl+Tab and Alt+Tab do nothing; Up moves.
    QTest::keyClick(&editor(), Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(&editor(), Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(&editor(), Qt::Key_Tab, Qt::AltModifier);
    QCOMPARE(table().recNo(), 3);
    QCOMPARE(grid().currentColumn(), 1);
    QTest::keyClick(&editor(), Qt::Key_End);
    typeText("x");
    QCOMPARE(editor().text(), u"N03x"_qs);
    QTest::keyClick(&editor(), Qt::Key_Up);
    QCOMPARE(table().recNo(), 2);
    QVERIFY(!grid().isEditorShown());
    QCOMPARE(grid_->countWhere("id = 3 AND name = 'N03x'"), 1);

    // Enter opens with everything selected; Insert starts a new row.
    QTest::keyClick(&grid(), Qt::Key_Return);
    QCOMPARE(editor().selectedText(), u"N02"_qs);
    QTest::keyClick(&editor(), Qt::Key_Insert);
    QCOMPARE(table().state(), DataSetState::Insert);
    QVERIFY(!grid().isEditorShown());
    QCOMPARE(QApplication::focusWidget(), &grid());
  }

  // In the open editor, a key the line edit would insert text for asks for edit state first, as
  // in the detail editors; one that changes nothing leaves the row as it is.
  void keysInTheOpenEditor_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("edits");
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << u"N03a"_qs << true;
    QTest::newRow("Alt chord") << int(Qt::Key_A) << int(Qt::AltModifier) << u"N03a"_qs << true;
    QTest::newRow("Ctrl+A selects")
        << int(Qt::Key_A) << int(Qt::ControlModifier) << u"N03"_qs << false;
    QTest::newRow("Home") << int(Qt::Key_Home) << int(Qt::NoModifier) << u"N03"_qs << false;
  }

  void keysInTheOpenEditor() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, edits);
    QTest::keyClick(&grid(), Qt::Key_F2);
    QVERIFY(grid().isEditorShown());
    QCOMPARE(table().state(), DataSetState::Browse);
    QTest::keyClick(&editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(editor().text(), text);
    QCOMPARE(table().state(), edits ? DataSetState::Edit : DataSetState::Browse);
  }

  // Backspace empties the cell; Delete with the editor closed does nothing.
  void backspaceAndDelete() {
    QTest::keyClick(&grid(), Qt::Key_Delete);
    QVERIFY(!grid().isEditorShown());
    QCOMPARE(table().state(), DataSetState::Browse);
    QTest::keyClick(&grid(), Qt::Key_Backspace);
    QVERIFY(grid().isEditorShown());
    QCOMPARE(editor().text(), QString());
    QCOMPARE(table().state(), DataSetState::Edit);
  }

  // The editor takes at most the field's size in characters, typed or pasted, and never half
  // of a character.
  void sizeLimit_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("kept");
    const QString latin = QStringLiteral("abcdefghijklmnopq");
    const QString chinese = QStringLiteral("一二三四五六七八九十百千萬億兆");
    QString faces;
    for (int i = 0; i < 15; ++i) faces += u"😀"_qs;
    QTest::newRow("typed latin") << latin << false << latin.left(13);
    QTest::newRow("typed chinese") << chinese << false << chinese.left(13);
    QTest::newRow("pasted latin") << latin << true << u"N03abcdefghij"_qs;
    QTest::newRow("pasted outside the basic plane") << faces << true << u"N03"_qs + faces.left(20);
  }

  void sizeLimit() {
    QFETCH(QString, input);
    QFETCH(bool, paste);
    if (paste) {
      QApplication::clipboard()->setText(input);
      QTest::keyClick(&grid(), Qt::Key_F2);
      QTest::keyClick(&editor(), Qt::Key_V, Qt::ControlModifier);
    } else {
      // Each character as the keyboard delivers it, to whatever has the focus.
      for (const QChar c : input) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
      }
    }
    QTEST(editor().text(), "kept");
    QTest::keyClick(&editor(), Qt::Key_Return);
    QVERIFY(!grid().isCellModified());
  }

  // With the editor closed the grid is the input method's client: the composition's first
  // keystroke opens the editor with the edit request, the composition goes on in the editor
  // while the grid keeps the focus, and its commit replaces the cell's text; then the editor
  // has the focus. A commit stops at the size limit.
  void compositionStartsTheEditor_data() {
    QTest::addColumn<QString>("committed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("one character") << u"王"_qs << u"王"_qs;
    QTest::newRow("past the limit")
        << u"一二三四五六七八九十百千萬億兆"_qs << u"一二三四五六七八九十百千萬"_qs;
  }

  void compositionStartsTheEditor() {
    QFETCH(QString, committed);
    QVERIFY(!grid().isEditorShown());
    QVERIFY(grid().inputMethodQuery(Qt::ImEnabled).toBool());
    const QRect cell = grid().cellRect(grid().currentLine(), 1);
    QVERIFY(grid()
                .inputMethodQuery(Qt::ImCursorRectangle)
                .toRect()
                .intersects(cell.translated(grid().viewport()->mapTo(&grid(), QPoint()))));

    for (const QString& preedit : {u"w"_qs, u"wang"_qs}) {
      QInputMethodEvent composing(preedit, {});
      QApplication::sendEvent(&grid(), &composing);
      QVERIFY(grid().isEditorShown());
      QCOMPARE(QApplication::focusWidget(), &grid());
      QCOMPARE(table().state(), DataSetState::Edit);
      QCOMPARE(editor().text(), QString());  // the cell's text gives way to the composition
    }
    QInputMethodEvent commit;
    commit.setCommitString(committed);
    QApplication::sendEvent(&grid(), &commit);
    QTEST(editor().text(), "kept");
    QTRY_COMPARE(QApplication::focusWidget(), &editor());

    QTest::keyClick(&editor(), Qt::Key_Return);
    table().post();
    QFETCH(QString, kept);
    QCOMPARE(grid_->countWhere("id = 3 AND name = '" + kept.toStdString() + "'"), 1);
  }

  // On an empty table a character starts a new row.
  void typingIntoAnEmptyTable() {
    grid_.reset();
    grid_ = std::make_unique<GridFixture>(*database_);
    QVERIFY(grid_->open(0));
    typeText("Q1");
    QCOMPARE(table().state(), DataSetState::Insert);
    QVERIFY(grid().isEditorShown());
    QCOMPARE(editor().text(), u"Q1"_qs);
    QTest::keyClick(&editor(), Qt::Key_Down);  // posts, then opens a row below it
    QCOMPARE(grid_->countWhere("number = 'Q1'"), 1);
    QCOMPARE(table().state(), DataSetState::Insert);
    QCOMPARE(table().recordCount(), 1);
  }

  // A left press on the current cell opens the editor with everything selected; another
  // button or cell does not.
  void pressOnTheCurrentCell() {
    grid_->clickCell(grid().currentLine(), 1, Qt::RightButton);
    QVERIFY(!grid().isEditorShown());
    grid_->clickCell(grid().currentLine(), 1);
    QVERIFY(grid().isEditorShown());
    QCOMPARE(editor().selectedText(), u"N03"_qs);
    QCOMPARE(editor().geometry(), grid().cellRect(grid().currentLine(), 1));
    grid_->clickCell(grid().currentLine() + 1, 1);
    QVERIFY(!grid().isEditorShown());
    QCOMPARE(table().recNo(), 4);
  }

  // Keys that would change a table that cannot be modified are ignored without a message.
  void readOnlyTableIgnoresChanges() {
    grid_.reset();
    ScratchDatabase readOnly("userdesk_ui_grid_read_only");
    readOnly.sql().exec(
        "CREATE TABLE base (id INT PRIMARY KEY, number VARCHAR(31), "
        "name VARCHAR(13), password VARCHAR(31), languages INT, control INT)");
    readOnly.sql().exec(
        "INSERT INTO base VALUES (1, 'A1', 'N1', '', 1, 0), (2, 'A2', 'N2', '', 1, 0)");
    readOnly.sql().exec("CREATE VIEW users AS SELECT DISTINCT * FROM base");  // not updatable
    test::MainWindowFixture fixture(QString::fromStdString(readOnly.connectionString()));
    TForm1& form = *fixture.window;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    TDBGrid& readOnlyGrid = *form.DBGrid1;
    readOnlyGrid.setFocus();
    for (const int key : {+Qt::Key_X, +Qt::Key_Backspace, +Qt::Key_Insert, +Qt::Key_Down,
                          +Qt::Key_Down, +Qt::Key_Escape}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    typeText("abc");
    QInputMethodEvent commit;
    commit.setCommitString(u"王"_qs);
    QApplication::sendEvent(QApplication::focusWidget(), &commit);
    QCOMPARE(form.ADOTable1->state(), DataSetState::Browse);
    QCOMPARE(form.ADOTable1->recNo(), 2);
    QCOMPARE(readOnlyGrid.editor()->text(), u"A2"_qs);
    QCOMPARE(fixture.errors, QStringList());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
  }

  // A change of the field made elsewhere shows in the open editor.
  void editorFollowsTheField() {
    QTest::keyClick(&grid(), Qt::Key_F2);
    table().edit();
    window().ADOTable1name->setAsText("Dee");
    QCOMPARE(editor().text(), u"Dee"_qs);
  }

 private:
  // Types into whatever has the focus, as the keyboard does.
  static void typeText(const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(QApplication::focusWidget(), *c);
  }

  TForm1& window() { return grid_->window(); }
  TDBGrid& grid() { return grid_->grid(); }
  QLineEdit& editor() { return *grid().editor(); }
  TADOTable& table() { return grid_->table(); }

  std::unique_ptr<ScratchDatabase> database_;
  std::unique_ptr<GridFixture> grid_;
};

}  // namespace userdesk::ui

USERDESK_TEST_MAIN(userdesk::ui::TestRecordGridEditor)
#include "tst_record_grid_editor.moc"
