// SPDX-License-Identifier: MIT
#include "app/application.h"
#include "data/exceptions.h"
#include "data/hooks.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <clocale>
#include <memory>
#include <optional>

namespace userdesk::app {

using namespace data;

namespace {

// Exercises the application object through real modal boxes and dialogs. Opening one blocks the
// caller, so a test first queues a zero timer, which fires in the box's own event loop, records
// what is shown and answers it; the record is compared once the blocking call has returned. The
// tests share the one global Application, and QtTest runs them in the order written: the title is
// set first, the failed form comes before the one that becomes the main form, and the fatal report
// is last.
struct ShownBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  Qt::WindowModality modality;
  Qt::TextFormat format;
};

// Records the next modal message box once it is open and presses its OK button.
class BoxWatcher {
 public:
  // Must be built before the call that opens the box, because that call returns only once the box
  // is closed. The timer holds this, so box() has to be called before the watcher goes out of
  // scope.
  BoxWatcher() {
    QTimer::singleShot(0, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        // Copied now, as the box may be gone after the click.
        box_ = ShownBox{box->windowTitle(),     box->text(),           box->icon(),
                        box->standardButtons(), box->windowModality(), box->textFormat()};
        box->button(QMessageBox::Ok)->click();
      }
      // Set without a box too, so that box() ends its wait when an error is silent.
      done_ = true;
    });
  }
  // The box that was shown, if any; lets pending events run first.
  const std::optional<ShownBox>& box() {
    while (!done_) QCoreApplication::processEvents();
    return box_;
  }

 private:
  std::optional<ShownBox> box_;
  bool done_ = false;
};

// Throws when it receives the event type given.
class ThrowingObject : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw Exception("Posted event failed");
    if (event->type() == QEvent::User + 1) ++handled;
    return QObject::event(event);
  }
  int handled = 0;
};

class FailingForm : public QWidget {
 public:
  // Throwing from the constructor means that no object ever exists to be stored in the caller's
  // pointer.
  FailingForm() { throw EResNotFound("TFAILINGFORM"); }
};

FailingForm* failingForm = nullptr;
QWidget* plainForm = nullptr;

}  // namespace

class TestApplication : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { Application->setTitle("Velmora+ADO+MyOledb"); }

  void reportError_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<bool>("boxShown");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");

    QTest::newRow("standard error gets a period")
        << std::make_exception_ptr(Exception("ADOTable1: Cannot modify a read-only dataset"))
        << true << "Velmora+ADO+MyOledb"
        << "ADOTable1: Cannot modify a read-only dataset.";
    QTest::newRow("empty message")
        << std::make_exception_ptr(Exception("")) << true << "Velmora+ADO+MyOledb"
        << "";
    QTest::newRow("markup shows literally")
        << std::make_exception_ptr(Exception("Access denied for user <b>x</b>&lt;")) << true
        << "Velmora+ADO+MyOledb"
        << "Access denied for user <b>x</b>&lt;.";
    QTest::newRow("abort is silent") << std::make_exception_ptr(EAbort()) << false << ""
                                     << "";
    // The address can differ from build to build, so the expected text stops before it.
    QTest::newRow("other object: fatal box, empty message line")
        << std::make_exception_ptr(42) << true << "Application Error"
        << "Exception int in module app_tst_application at ";
  }

  void reportError() {
    QFETCH(std::exception_ptr, error);
    QFETCH(bool, boxShown);
    QFETCH(QString, caption);
    QFETCH(QString, text);

    BoxWatcher watcher;
    Application->reportError(error, nullptr);
    const std::optional<ShownBox>& box = watcher.box();
    QCOMPARE(box.has_value(), boxShown);
    if (!box) return;
    QCOMPARE(box->caption, caption);
    if (caption == "Application Error") {
      QVERIFY2(box->text.startsWith(text), qPrintable(box->text));
      QVERIFY2(box->text.endsWith(".\r\n\r\n"), qPrintable(box->text));
      // Eight hex digits of address, then five characters: the period and two CRLF pairs, the
      // second ending the empty message line.
      QCOMPARE(box->text.size(), text.size() + 8 + 5);
    } else {
      QCOMPARE(box->text, text);
    }
    QCOMPARE(box->icon, QMessageBox::Critical);
    QCOMPARE(box->buttons, QMessageBox::Ok);
    QCOMPARE(box->modality, Qt::ApplicationModal);
    QCOMPARE(box->format, Qt::PlainText);
    // Even the fatal box of the int case leaves the exit code alone; fatalReport() is what sets
    // it.
    QCOMPARE(Application->exitCode(), 0);
  }

  void errorInEventHandlerIsShownAndLoopGoesOn() {
    ThrowingObject object;
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&object, new QEvent(QEvent::Type(QEvent::User + 1)));
    BoxWatcher watcher;
    QCoreApplication::processEvents();
    const std::optional<ShownBox>& box = watcher.box();
    QVERIFY(box.has_value());
    QCOMPARE(box->text, QStringLiteral("Posted event failed."));
    // Delivers the second event if the box's own loop has not done so already; either way it is
    // counted once.
    QCoreApplication::processEvents();
    QCOMPARE(object.handled, 1);
  }

  void dataComponentsReportThroughTheErrorBox() {
    BoxWatcher watcher;
    data::reportError(std::make_exception_ptr(Exception("Access denied")), this);
    const std::optional<ShownBox>& box = watcher.box();
    QVERIFY(box.has_value());
    QCOMPARE(box->caption, QStringLiteral("Velmora+ADO+MyOledb"));
    QCOMPARE(box->text, QStringLiteral("Access denied."));
  }

  void dataComponentsAskThroughTheLoginDialog_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("OK") << Qt::Key_Return << true;
    QTest::newRow("Cancel") << Qt::Key_Escape << false;
  }

  void dataComponentsAskThroughTheLoginDialog() {
    QFETCH(Qt::Key, key);
    QFETCH(bool, accepted);
    QString caption;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      QVERIFY(dialog);
      QVERIFY(QTest::qWaitForWindowActive(dialog));
      caption = dialog->windowTitle();
      // Typed without moving the focus: it has to start in the password field, the user name being
      // taken from User ID in the connection string.
      QTest::keyClicks(dialog->focusWidget(), QStringLiteral("pw"));
      QTest::keyClick(dialog->focusWidget(), key);
    });
    const std::optional<LoginCredentials> credentials = data::loginPrompt()(
        QStringLiteral("ADOConnection1"), QStringLiteral("Data Source=test;User ID=root"));
    QCOMPARE(caption, QStringLiteral("Database Login"));
    QCOMPARE(credentials.has_value(), accepted);
    if (credentials) {
      QCOMPARE(credentials->userName, QByteArray("root"));
      QCOMPARE(credentials->password, QStringLiteral("pw"));
    }
  }

  void failedFormCreationResetsReference() {
    // Any non-null value will do to show the reset; it is never dereferenced here.
    failingForm = reinterpret_cast<FailingForm*>(this);
    QVERIFY_THROWS_EXCEPTION(EResNotFound, Application->createForm(failingForm));
    QCOMPARE(failingForm, nullptr);
    // A failed form does not become the main form, which leaves that place to the next test's
    // form.
    QCOMPARE(Application->mainForm(), nullptr);
  }

  void closingMainFormEndsRun() {
    Application->createForm(plainForm);
    QCOMPARE(Application->mainForm(), plainForm);
    // Fires once run() has entered its loop, by which time the form must have been shown.
    QTimer::singleShot(0, [] {
      QVERIFY(plainForm->isVisible());
      plainForm->close();
    });
    Application->run();
    QVERIFY(!plainForm->isVisible());
    // Closing only hides the form, so the pointer was still usable above; shutdown() is what
    // clears it.
    Application->shutdown();
    QCOMPARE(plainForm, nullptr);
    QCOMPARE(Application->exitCode(), 0);
  }

  // Last: the fatal report sets the exit code for good.
  void fatalReportShowsFatalBoxAndSetsExitCode1() {
    BoxWatcher watcher;
    // Comes after shutdown() in the previous test, so the report must work with the main form
    // already gone.
    Application->fatalReport(std::make_exception_ptr(Exception("Error creating <i>object</i>")));
    const std::optional<ShownBox>& box = watcher.box();
    QVERIFY(box.has_value());
    QCOMPARE(box->caption, QStringLiteral("Application Error"));
    QVERIFY2(box->text.startsWith("Exception Exception in module app_tst_application at "),
             qPrintable(box->text));
    QVERIFY(box->text.endsWith(".\r\nError creating <i>object</i>.\r\n"));
    QCOMPARE(box->format, Qt::PlainText);
    QCOMPARE(Application->exitCode(), 1);
  }
};

}  // namespace userdesk::app

int main(int argc, char* argv[]) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // The tests use the global Application, so this object must exist before they run and outlive
  // them.
  userdesk::app::TApplication application(argc, argv);
  userdesk::app::TestApplication test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
