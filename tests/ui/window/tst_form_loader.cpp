// SPDX-License-Identifier: MIT
#include <QScopeGuard>
#include <QtTest>

#include <clocale>

#include "data/ado_connection.h"
#include "data/component.h"
#include "data/exceptions.h"
#include "support/error_of.h"
#include "ui/window/component_registry.h"
#include "ui/window/form.h"
#include "ui/window/form_loader.h"
#include "ui/window/loadable.h"
#include "ui/window/window_definition.h"

namespace userdesk::ui {

using namespace data;

namespace {

// Both recording classes below append to this one list, so it shows the order of loaded steps
// across objects of different classes. init() empties it before each test function and data row,
// which keeps the steps of an earlier load out of the comparison.
QStringList loadedSteps;

// A non-visual component that notes its loaded step.
class TRecordingComponent : public TComponent {
  Q_OBJECT

 public:
  void loaded() override { loadedSteps.append(objectName()); }
};

// A control that notes its loaded step, whether its parent was set before its settings and
// whether its reference was connected before any loaded step.
class TRecordingControl : public QWidget, public Loadable {
  Q_OBJECT
  Q_PROPERTY(QByteArray Caption READ caption WRITE setCaption)
  Q_PROPERTY(TRecordingComponent* Source READ source WRITE setSource)

 public:
  QByteArray caption() const { return caption_; }
  void setCaption(const QByteArray& caption) {
    caption_ = caption;
    // Sampled while Caption is being written, so it is true only if the loader set the parent
    // first. A control without a Caption setting, such as Box, keeps false.
    parentSetFirst = parentWidget() != nullptr;
  }
  TRecordingComponent* source() const { return source_; }
  void setSource(TRecordingComponent* source) { source_ = source; }

  void loaded() override {
    // The suffix records whether the reference was in place at the moment of this step; checking
    // source() after the load could not show that.
    loadedSteps.append(objectName() + (source_ ? QStringLiteral("+source") : QString()));
  }

  bool parentSetFirst = false;

 private:
  QByteArray caption_;
  // Not owned: the component's parent is the window, as loadsInOrder() checks.
  TRecordingComponent* source_ = nullptr;
};

// First and Inner refer to Data before its entry appears, so a reference can't be resolved while
// its control is being read. Box has neither Caption nor Source and serves as the container around
// Inner.
const char16_t kDefinition[] =
    uR"(
# A window of recording components.
Window: TForm {
  Caption = "Recorder 測試"
  Left = 10, Top = 20, Width = 300, Height = 200
  First: TRecordingControl { Caption = "first", Source = Data, Left = 5, Top = 6, Width = 7, Height = 8 }
  Box: TRecordingControl {
    Inner: TRecordingControl { Caption = "inner", Source = Data }
  }
  Data: TRecordingComponent { }
}
)";

// Returns a fresh registry by value, so a test can register further classes without changing what
// the others see. TNothing must stay unregistered for the "unknown class" row.
ComponentRegistry recordingRegistry() {
  ComponentRegistry registry;
  registry.registerClass<TRecordingControl>(QStringLiteral("TRecordingControl"));
  registry.registerClass<TRecordingComponent>(QStringLiteral("TRecordingComponent"));
  return registry;
}

// The test:: qualifier is needed: a plain errorOf here would call this function again without end.
QString errorOf(const std::function<void()>& action) {
  return QString::fromStdString(test::errorOf(action));
}

}  // namespace

class TestFormLoader : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // On Unix the application object takes the locale from the environment when constructed. This
  // runs after that, so the tests get the same locale whatever the environment holds.
  void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }
  void init() { loadedSteps.clear(); }

  // Reading creates in declaration order; the loaded steps run with every reference in place
  // and each container after what it contains.
  void loadsInOrder() {
    TForm window;
    loadWindowDefinition(window, parseWindowDefinition(kDefinition), recordingRegistry());
    // Box is declared before Inner but comes after it, because a container's step follows those of
    // its contents. Data comes last, yet First already has its source.
    QCOMPARE(loadedSteps,
             (QStringList{u"First+source"_qs, u"Inner+source"_qs, u"Box"_qs, u"Data"_qs}));
    auto* first = window.findChild<TRecordingControl*>(QStringLiteral("First"));
    auto* inner = window.findChild<TRecordingControl*>(QStringLiteral("Inner"));
    QVERIFY(first && inner);
    QVERIFY(first->parentSetFirst);
    QVERIFY(inner->parentSetFirst);
    // A top-level control goes into the client area, while the non-visual Data hangs directly on
    // the window.
    QCOMPARE(first->parentWidget(), window.clientArea());
    QCOMPARE(inner->parentWidget()->objectName(), u"Box"_qs);
    QCOMPARE(first->geometry(), QRect(5, 6, 7, 8));
    QCOMPARE(window.objectName(), u"Window"_qs);
    QCOMPARE(window.windowTitle(), u"Recorder 測試"_qs);
    QCOMPARE(window.findChild<TRecordingComponent*>(QStringLiteral("Data"))->parent(), &window);
  }

  void missingDefinition() {
    TForm window;
    QCOMPARE(errorOf([&] { loadWindowDefinition(window, QStringLiteral("TNoSuchForm")); }),
             u"Resource TNoSuchForm not found"_qs);
    // errorOf() yields only the message, so a second load checks the exception's type.
    try {
      loadWindowDefinition(window, QStringLiteral("TNoSuchForm"));
      QFAIL("no error");
    } catch (const EResNotFound&) {
    }
  }

  // The configured connection string takes the place of the one the window stores.
  void connectionTakesTheConfiguredString() {
    const QByteArray configured = "Provider=MySqlProv.3.0;Data Source=configured";
    qputenv("USERDESK_CONNECTION_STRING", configured);
    // A failing QVERIFY or QCOMPARE returns early; the guard still removes the variable then, so
    // later tests don't inherit it.
    const auto unset = qScopeGuard([] { qunsetenv("USERDESK_CONNECTION_STRING"); });
    ComponentRegistry registry = recordingRegistry();
    registry.registerClass<TADOConnection>(QStringLiteral("TADOConnection"));
    TForm window;
    loadWindowDefinition(
        window,
        parseWindowDefinition(
            u"W: TForm {\n  Db: TADOConnection { ConnectionString = \"Data Source=stored\" }\n}"),
        registry);
    auto* connection = window.findChild<TADOConnection*>(QStringLiteral("Db"));
    QVERIFY(connection);
    QCOMPARE(connection->connectionString(), QString::fromUtf8(configured));
  }

  void errors_data() {
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown class")
        << u"W: TForm {\n  X: TNothing { }\n}"_qs << u"Class TNothing not found"_qs;
    QTest::newRow("unknown setting")
        << u"W: TForm {\n  X: TRecordingControl {\n    Colour = 1\n  }\n}"_qs
        << u"Window definition, line 3: X.Colour: the property does not exist"_qs;
    QTest::newRow("value of the wrong kind")
        << u"W: TForm {\n  Caption = 12\n}"_qs
        << u"Window definition, line 2: W.Caption: the value does not suit the property"_qs;
    QTest::newRow("unknown reference")
        << u"W: TForm {\n  X: TRecordingControl { Source = Nowhere }\n}"_qs
        << u"Window definition, line 2: Nowhere is not a component of a suitable class"_qs;
    // X exists but is a TRecordingControl, not the TRecordingComponent that Source takes, so it
    // gets the same message as an unknown name.
    QTest::newRow("reference of the wrong class")
        << u"W: TForm {\n  X: TRecordingControl { Source = X }\n}"_qs
        << u"Window definition, line 2: X is not a component of a suitable class"_qs;
    QTest::newRow("window of another class")
        << u"W: TOther { }"_qs << u"Window definition, line 1: the window's class is TOther"_qs;
    QTest::newRow("unterminated text") << u"W: TForm {\n  Caption = \"abc\n}"_qs
                                       << u"Window definition, line 2: unterminated text"_qs;
    QTest::newRow("missing brace")
        << u"W: TForm {\n  Left = 1\n"_qs << u"Window definition, line 3: \"}\" expected"_qs;
    QTest::newRow("text after the window")
        << u"W: TForm { }\nV: TForm { }"_qs
        << u"Window definition, line 2: text after the window's entry"_qs;
  }

  void errors() {
    QFETCH(QString, definition);
    QFETCH(QString, message);
    TForm window;
    // Parsing happens inside the action too, so syntax errors and loading errors go through the
    // same check.
    QCOMPARE(errorOf([&] {
               loadWindowDefinition(window, parseWindowDefinition(definition), recordingRegistry());
             }),
             message);
  }

  // Found by fuzzing the reader: deep nesting overflowed the stack.
  void deepNestingIsRefused_data() {
    QTest::addColumn<QString>("definition");
    // None of these definitions is ever closed; the depth must be refused before the reader gets
    // to the end of the input and finds something missing.
    QTest::newRow("lists") << u"W: TForm { A = "_qs + QString(20000, u'[');
    QTest::newRow("records") << u"W: TForm { A = "_qs + u"{ B = "_qs.repeated(10000);
    QString entries = u"W: TForm {"_qs;
    for (int i = 0; i < 10000; ++i) entries += u" X: T {"_qs;
    QTest::newRow("entries") << entries;
  }

  void deepNestingIsRefused() {
    QFETCH(QString, definition);
    QCOMPARE(errorOf([&] { parseWindowDefinition(definition); }),
             u"Window definition, line 1: nested more than 64 levels deep"_qs);
  }

  void nestingWithinTheBoundParses() {
    const auto window =
        parseWindowDefinition(u"W: T { A = "_qs + QString(63, u'[') + QString(63, u']') + u" }"_qs);
    QCOMPARE(window.settings.size(), size_t(1));
  }

  void valuesParse() {
    // Once the C++ escapes are undone, B reads "q\"uote\\", which the parser turns into q"uote\. E
    // and F have no comma between them, so separators are optional.
    const auto window = parseWindowDefinition(
        u"W: T { A = -11, B = \"q\\\"uote\\\\\", C = [1, x], D = { E = [] F = \"\" } }"_qs);
    using Kind = DefinitionValue::Kind;
    QCOMPARE(window.settings.size(), size_t(4));
    QCOMPARE(window.settings[0].value.number, -11);
    QCOMPARE(window.settings[1].value.text, u"q\"uote\\"_qs);
    QCOMPARE(window.settings[2].value.items.size(), size_t(2));
    // A bare word is kept as an identifier, distinct from quoted text; references such as Source =
    // Data are written this way.
    QVERIFY(window.settings[2].value.items[1].kind == Kind::Identifier);
    QCOMPARE(window.settings[3].value.fields.size(), size_t(2));
    // An empty list keeps its kind, so it can be told from an empty text.
    QVERIFY(window.settings[3].value.fields[0].value.kind == Kind::List);
  }
};

}  // namespace userdesk::ui

// Creates the application object before the test object, which the widgets built in these tests
// require.
QTEST_MAIN(userdesk::ui::TestFormLoader)
#include "tst_form_loader.moc"
