// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include "reporting_application.h"
#include "ui/wait/server_wait.h"
#include "ui/wait/server_wait_line.h"

namespace userdesk::ui {

namespace {

const QString kWhat = QStringLiteral("Connecting to db.example.org:3306\u2026");

void postKey(QWidget* to, Qt::Key key, const QString& text = {}) {
  QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

}  // namespace

// The program's wait on the server, step by step as a connect drives it.
class TestServerWait : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() {
    waitForServerWithEvents(QString());
    setServerWaitShowDelay(500);
  }

  // A short wait shows nothing, and Esc means nothing to it: nothing told the user what it
  // would cancel. The user's input is held back meanwhile.
  void shortWaitShowsNothingAndHoldsInputBack() {
    setServerWaitShowDelay(60000);
    QLineEdit other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    postKey(&other, Qt::Key_A, QStringLiteral("a"));
    postKey(&other, Qt::Key_Escape);
    QVERIFY(waitForServerWithEvents(kWhat));
    QVERIFY(!shownServerWait());
    QCOMPARE(other.text(), QString());
    QVERIFY(waitForServerWithEvents(QString()));
  }

  // A request to close a window during a wait, as the window system makes it, is held back,
  // not lost: the window closes once the wait is over.
  void closeDuringAWaitHappensAfterIt() {
    setServerWaitShowDelay(60000);
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QMetaObject::invokeMethod(&other, &QWidget::close, Qt::QueuedConnection);
    QVERIFY(waitForServerWithEvents(kWhat));
    QVERIFY(waitForServerWithEvents(kWhat));
    QVERIFY(other.isVisible());
    QVERIFY(waitForServerWithEvents(QString()));
    QTRY_VERIFY(!other.isVisible());
  }

  // Once the wait lasts, its window says what the program waits for, centred on the screen;
  // Esc or the Cancel button cancels it, and the end of the wait takes the window away.
  void lastingWaitShowsAndIsCancelled_data() {
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Esc") << false;
    QTest::newRow("Cancel button") << true;
  }

  void lastingWaitShowsAndIsCancelled() {
    QFETCH(bool, byButton);
    setServerWaitShowDelay(0);
    QVERIFY(waitForServerWithEvents(kWhat));
    ServerWaitWindow* window = shownServerWait();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("ServerWaitText"))->text(), kWhat);
    const QRect screen = window->screen()->availableGeometry();
    QVERIFY(qAbs(window->frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(waitForServerWithEvents(kWhat));  // still waiting

    auto* cancel = window->findChild<QPushButton*>(QStringLiteral("ServerWaitCancel"));
    if (byButton)
      QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    else
      postKey(window, Qt::Key_Escape);
    QVERIFY(!waitForServerWithEvents(kWhat));
    QVERIFY(waitForServerWithEvents(QString()));
    QVERIFY(!shownServerWait());
  }

  // Once the main window shows, a lasting wait shows on its line over the window's bottom
  // instead, with the same text and Cancel button, and no window of its own; the rest of the
  // main window gets no input meanwhile. Esc or the button cancels; the end of the wait hides
  // the line, and the next wait starts uncancelled.
  void lastingWaitShowsOnTheMainWindowsLine_data() { lastingWaitShowsAndIsCancelled_data(); }

  void lastingWaitShowsOnTheMainWindowsLine() {
    QFETCH(bool, byButton);
    QWidget main;
    main.resize(400, 300);
    auto* edit = new QLineEdit(&main);
    auto* line = new ServerWaitLine(&main);
    QVERIFY(!line->isVisible());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    setServerWaitShowDelay(0);
    QVERIFY(waitForServerWithEvents(kWhat));
    QVERIFY(!shownServerWait());
    QCOMPARE(shownServerWaitLine(), line);
    QVERIFY(line->isVisible());
    QCOMPARE(line->geometry().bottom(), main.height() - 1);
    QCOMPARE(line->width(), main.width());
    auto* text = line->findChild<QLabel*>(QStringLiteral("ServerWaitText"));
    QCOMPARE(text->text(), kWhat);
    auto* cancel = line->findChild<QPushButton*>(QStringLiteral("ServerWaitCancel"));
    QVERIFY(cancel->isVisible());
    const struct {
      QObject* control;
      QAccessible::Role role;
      QString name;
    } accessible[] = {{line, QAccessible::Grouping, kServerWaitTitle},
                      {text, QAccessible::StaticText, kWhat},
                      {cancel, QAccessible::Button, QStringLiteral("Cancel")}};
    for (const auto& a : accessible) {
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(a.control);
      QVERIFY(face);
      QCOMPARE(face->text(QAccessible::Name), a.name);
      QCOMPARE(face->role(), a.role);
    }

    postKey(edit, Qt::Key_A, QStringLiteral("a"));
    QVERIFY(waitForServerWithEvents(kWhat));
    QCOMPARE(edit->text(), QString());
    if (byButton)
      QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    else
      postKey(edit, Qt::Key_Escape);
    QVERIFY(!waitForServerWithEvents(kWhat));
    QVERIFY(waitForServerWithEvents(QString()));
    QVERIFY(!line->isVisible());
    QVERIFY(!shownServerWaitLine());
    QVERIFY(waitForServerWithEvents(kWhat));
    QVERIFY(waitForServerWithEvents(QString()));
  }
};

}  // namespace userdesk::ui

USERDESK_TEST_MAIN(userdesk::ui::TestServerWait)
#include "tst_server_wait.moc"
