// SPDX-License-Identifier: MIT
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "reporting_application.h"
#include "ui/wait/server_wait.h"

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
};

}  // namespace userdesk::ui

USERDESK_TEST_MAIN(userdesk::ui::TestServerWait)
#include "tst_server_wait.moc"
