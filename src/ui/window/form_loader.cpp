// SPDX-License-Identifier: MIT
#include "ui/window/form_loader.h"

#include <QFile>
#include <QFontMetrics>
#include <QMetaProperty>
#include <QWidget>

#include <vector>

#include "data/ado_table.h"
#include "data/component.h"
#include "data/exceptions.h"
#include "data/field.h"
#include "data/text_codec.h"
#include "ui/drawing/scaling.h"
#include "ui/drawing/system_colors.h"
#include "ui/drawing/window_font.h"
#include "ui/window/component_registry.h"
#include "ui/window/focus_navigation.h"
#include "ui/window/form.h"
#include "ui/window/window_definition.h"

// Builds a window from its stored definition: the class name leads to a resource, its text is
// parsed, and a Loader turns the result into components on the form. The Loader first creates,
// places and sets up the components, then connects those that name each other, scales the layout
// and runs the loaded steps. The first pass fills the tables of names, controls and open
// references that the later passes read. This function stands outside the namespaces because
// Q_INIT_RESOURCE does not work inside one.
static void initWindowResources() {
  Q_INIT_RESOURCE(windows);
}

namespace userdesk::ui {

using namespace data;

namespace {

Text utf8(const QString& text) {
  return text.toUtf8();
}

// The class name a window definition gives a form: its class without the namespaces.
QString definitionClassName(const QObject& form) {
  const QString name = QLatin1String(form.metaObject()->className());
  // Without a colon lastIndexOf gives -1 and the whole name is kept; userdesk::ui::TForm becomes
  // TForm.
  return name.mid(name.lastIndexOf(u':') + 1);
}

// A setting naming another component, connected once every component exists.
struct Reference {
  QObject* target;
  QMetaProperty property;
  QString componentName;
  // Kept because the reference is resolved after reading, when an error must still point at its
  // place in the definition.
  int line;
};

// Serves a single load, as its tables are never cleared. The pointers in them are not owned: the
// components belong to the form or to a control on it.
class Loader {
 public:
  Loader(TForm& form, const ComponentRegistry& registry) : form_(form), registry_(registry) {}

  // The order matters. Scaling needs the form's font, resolution and text height, which are read
  // as settings, and the loaded steps must find the references connected and the bounds final.
  void load(const ComponentDefinition& window) {
    read(window);
    connectReferences();
    scaleLayout();
    runLoadedSteps(window);
  }

 private:
  // --- reading -------------------------------------------------------------------------------
  void read(const ComponentDefinition& window) {
    // The name comes from the meta-object, so a window class needs Q_OBJECT of its own; otherwise
    // its base class name would be compared.
    if (window.className != definitionClassName(form_))
      fail(window, "the window's class is " + utf8(window.className));
    form_.setObjectName(window.name);
    // The window is entered too, so a reference can name it and no component can take its name.
    components_.insert(window.name, &form_);
    // The window's settings come before its children, so controls placed later inherit its font.
    for (const DefinitionSetting& setting : window.settings) apply(window.name, &form_, setting);
    for (const ComponentDefinition& child : window.children) create(child, &form_);
  }

  void create(const ComponentDefinition& definition, QObject* container) {
    if (components_.contains(definition.name))
      fail(definition, "a component named " + utf8(definition.name) + " exists already");
    QObject* component = registry_.create(definition.className);
    component->setObjectName(definition.name);
    components_.insert(definition.name, component);
    // Placed before its settings are applied: a font setting starts from the font the control
    // inherits from its parent.
    place(definition, component, container);
    for (const DefinitionSetting& setting : definition.settings)
      apply(definition.name, component, setting);
    for (const ComponentDefinition& child : definition.children) create(child, component);
  }

  // A control stands on its container (on the window's client area for the window); a field
  // belongs to the table it is declared in. Every component is owned by the window.
  void place(const ComponentDefinition& definition, QObject* component, QObject* container) {
    if (component->isWidgetType()) {
      QWidget* parent =
          container == &form_ ? form_.clientArea() : qobject_cast<QWidget*>(container);
      if (!parent) fail(definition, "a control must be declared inside a control");
      static_cast<QWidget*>(component)->setParent(parent);
      controls_.push_back(static_cast<QWidget*>(component));
      return;
    }
    // A field is owned by the window as well, not by its table; setDataSet alone ties the two
    // together.
    component->setParent(&form_);
    if (auto* field = qobject_cast<TField*>(component)) {
      if (auto* table = qobject_cast<TADOTable*>(container)) field->setDataSet(table);
    } else if (container != &form_) {
      fail(definition, "only fields may be declared inside another component");
    }
  }

  void apply(const QString& componentName, QObject* target, const DefinitionSetting& setting) {
    const QMetaObject* meta = target->metaObject();
    // A declared property wins over the general control settings. Left on the window thus reaches
    // TForm::setLeft, which counts the frame, while a control without such a property gets plain
    // geometry.
    const int index = meta->indexOfProperty(setting.name.toLatin1().constData());
    if (index >= 0 && meta->property(index).isWritable()) {
      writeProperty(componentName, target, meta->property(index), setting);
      return;
    }
    if (auto* control = qobject_cast<QWidget*>(target)) {
      if (applyControlSetting(control, setting)) return;
    }
    failSetting(componentName, setting, "the property does not exist");
  }

  // Settings every control has without declaring them as properties.
  bool applyControlSetting(QWidget* control, const DefinitionSetting& setting) {
    const QString& name = setting.name;
    if (name == u"Left" || name == u"Top" || name == u"Width" || name == u"Height") {
      const int value = setting.value.number;
      // Starts from the present bounds and changes one value, so the four settings may come in any
      // order: Left moves the rectangle and keeps its width, Width keeps its left edge.
      QRect bounds = control->geometry();
      if (name == u"Left")
        bounds.moveLeft(value);
      else if (name == u"Top")
        bounds.moveTop(value);
      else if (name == u"Width")
        bounds.setWidth(value);
      else
        bounds.setHeight(value);
      control->setGeometry(bounds);
      return true;
    }
    if (name == u"TabOrder") {
      setTabOrder(control, setting.value.number);
      return true;
    }
    if (name == u"TabStop") {
      const bool on = setting.value.text == u"true";
      // ClickFocus takes the control out of the Tab round, but canFocus still accepts it, so
      // nextFocusableSibling can reach it.
      control->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
      return true;
    }
    return false;
  }

  void writeProperty(const QString& componentName, QObject* target, const QMetaProperty& property,
                     const DefinitionSetting& setting) {
    const QMetaType type = property.metaType();
    if (type.flags() & QMetaType::PointerToQObject) {
      if (setting.value.kind != DefinitionValue::Kind::Identifier)
        failSetting(componentName, setting, "a component name is expected");
      // The named component may be declared further down and not exist yet, so only the name is
      // noted here.
      references_.push_back({target, property, setting.value.text, setting.line});
      return;
    }
    QVariant value = convert(componentName, target, setting, type);
    if (!property.write(target, value)) failSetting(componentName, setting, "invalid value");
  }

  QVariant convert(const QString& componentName, QObject* target, const DefinitionSetting& setting,
                   const QMetaType& type) {
    const DefinitionValue& value = setting.value;
    using Kind = DefinitionValue::Kind;
    // The property's type decides which kinds of value are accepted, with no conversion between
    // them: a quoted "5" does not suit an int. Whatever does not match leaves the switch and ends
    // in the error below.
    switch (type.id()) {
      case QMetaType::Int:
        if (value.kind == Kind::Number) return value.number;
        break;
      case QMetaType::Bool:
        if (value.kind == Kind::Identifier && (value.text == u"true" || value.text == u"false"))
          return value.text == u"true";
        break;
      case QMetaType::QString:
        if (value.kind == Kind::String || value.kind == Kind::Identifier) return value.text;
        break;
      case QMetaType::QByteArray:
        // Texts are stored in Unicode and held in the code page in force.
        if (value.kind == Kind::String) return toText(value.text);
        break;
      case QMetaType::QByteArrayList:
        if (value.kind == Kind::List) {
          QByteArrayList texts;
          for (const DefinitionValue& item : value.items) {
            if (item.kind != Kind::String) failSetting(componentName, setting, "texts expected");
            texts.append(toText(item.text));
          }
          return QVariant::fromValue(texts);
        }
        break;
      case QMetaType::QFont:
        if (value.kind == Kind::Record) {
          auto* control = qobject_cast<QWidget*>(target);
          const QFont base = control ? control->font() : QFont();
          // A QFont carries no colour, so the colour in the record goes to the control's palette
          // instead.
          applyFontColor(control, setting);
          return fontFromRecord(base, value);
        }
        break;
      case QMetaType::QVariantList:
        if (value.kind == Kind::List) return toVariant(value);
        break;
      default:
        break;
    }
    failSetting(componentName, setting, "the value does not suit the property");
  }

  void applyFontColor(QWidget* control, const DefinitionSetting& setting) {
    const QString colorName = fontColorName(setting.value);
    // Only the setting called Font colours the control; another font property leaves the palette
    // alone. The control is null when the target is not a widget.
    if (!control || colorName.isEmpty() || setting.name != u"Font") return;
    QPalette palette = control->palette();
    const QColor color = systemColor(colorName);
    // Set for three roles because widgets differ in the one they draw their text with.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    control->setPalette(palette);
  }

  // Collections (a grid's columns) reach their component as lists of maps.
  static QVariant toVariant(const DefinitionValue& value) {
    using Kind = DefinitionValue::Kind;
    switch (value.kind) {
      case Kind::Number:
        return value.number;
      case Kind::String:
        return value.text;
      case Kind::Identifier:
        // The words true and false become booleans and other identifiers become plain text, so the
        // component cannot tell those from quoted strings.
        if (value.text == u"true" || value.text == u"false") return value.text == u"true";
        return value.text;
      case Kind::List: {
        QVariantList list;
        for (const DefinitionValue& item : value.items) list.append(toVariant(item));
        return list;
      }
      case Kind::Record: {
        QVariantMap map;
        // Nested values convert the same way, so a record with a number 64 and the word true
        // becomes a map of an int and a bool. A name given twice keeps its last value.
        for (const DefinitionValue::Field& field : value.fields)
          map.insert(field.name, toVariant(field.value));
        return map;
      }
    }
    return QVariant();
  }

  // --- after reading -------------------------------------------------------------------------
  void connectReferences() {
    for (const Reference& reference : references_) {
      // An unknown name gives null and ends in the same error as a component of the wrong class.
      QObject* component = components_.value(reference.componentName);
      const QMetaObject* expected = reference.property.metaType().metaObject();
      if (!component || (expected && !component->metaObject()->inherits(expected)))
        raiseDefinitionError(reference.line, utf8(reference.componentName) +
                                                 " is not a component of a suitable class");
      // The variant copies the pointer from the address it is given, under the property's own
      // type. Nothing converts the pointer on the way, so the class check has to come first.
      QVariant value(reference.property.metaType(), &component);
      reference.property.write(reference.target, value);
    }
  }

  // The font follows the screen resolution; when the height of its text then differs from the
  // one the layout was made for, every control follows the text height. The window's own
  // position and size stay as stored.
  void scaleLayout() {
    if (!form_.isScaled()) return;
    const int resolution = screenPixelsPerInch();
    // A layout made for 96 on a screen of 120 has its font scaled by 120 to 96; equal resolutions
    // leave the font untouched.
    if (form_.pixelsPerInch() > 0 && resolution != form_.pixelsPerInch())
      form_.setFont(scaledFont(form_.font(), resolution, form_.pixelsPerInch()));
    // Measured after the font change, since the controls follow the height the text really gets
    // and not the ratio of the resolutions.
    const int textHeight = QFontMetrics(form_.font()).height();
    const int storedHeight = form_.textHeight();
    // A stored height of 0, the form's default, means there is nothing to compare with, so the
    // controls stay as they are.
    if (storedHeight <= 0 || textHeight == storedHeight) return;
    for (QWidget* control : controls_) {
      // With 13 stored and 16 measured, the bounds are scaled by 16 to 13. Bounds are relative to
      // the parent and nested controls are in the list too, so each one is scaled once.
      control->setGeometry(scaledBounds(control->geometry(), textHeight, storedHeight));
      if (auto* loadable = dynamic_cast<Loadable*>(control))
        loadable->scaleContents(textHeight, storedHeight);
    }
  }

  void runLoadedSteps(const ComponentDefinition& window) {
    form_.loaded();
    for (const ComponentDefinition& child : window.children) runLoadedStep(child);
  }

  // Runs from the inside out, so the fields declared in a table have had their step before the
  // table has its own. The lookup by name is unambiguous because create refuses duplicates. A
  // component that is neither a TComponent nor a Loadable has no step.
  void runLoadedStep(const ComponentDefinition& definition) {
    for (const ComponentDefinition& child : definition.children) runLoadedStep(child);
    QObject* component = components_.value(definition.name);
    if (auto* data = qobject_cast<TComponent*>(component))
      data->loaded();
    else if (auto* loadable = dynamic_cast<Loadable*>(component))
      loadable->loaded();
  }

  [[noreturn]] static void fail(const ComponentDefinition& definition, const Text& what) {
    raiseDefinitionError(definition.line, what);
  }
  [[noreturn]] static void failSetting(const QString& componentName,
                                       const DefinitionSetting& setting, const Text& what) {
    raiseDefinitionError(setting.line,
                         utf8(componentName) + "." + utf8(setting.name) + ": " + what);
  }

  TForm& form_;
  const ComponentRegistry& registry_;
  // Holds every component by its unique name, the window included; references and loaded steps
  // find theirs here.
  QHash<QString, QObject*> components_;
  std::vector<QWidget*> controls_;
  std::vector<Reference> references_;
};

}  // namespace

void loadWindowDefinition(TForm& form, const QString& className) {
  // Needed when the resources are linked in from a static library, where they would not register
  // by themselves; repeating the call does no harm.
  initWindowResources();
  QFile file(QStringLiteral(":/userdesk/windows/") + className + QStringLiteral(".window"));
  // A missing definition throws before the form is touched, and the text is parsed in full before
  // the Loader starts.
  if (!file.open(QIODevice::ReadOnly)) throw EResNotFound(className.toUtf8());
  const QString text = QString::fromUtf8(file.readAll());
  loadWindowDefinition(form, parseWindowDefinition(text), ComponentRegistry::standard());
}

void loadWindowDefinition(TForm& form, const ComponentDefinition& definition,
                          const ComponentRegistry& registry) {
  // The Loader lives only for this call. If it throws, the components already placed stay with the
  // form and are destroyed with it.
  Loader(form, registry).load(definition);
}

}  // namespace userdesk::ui
