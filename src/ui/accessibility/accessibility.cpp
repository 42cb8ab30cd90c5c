// SPDX-License-Identifier: MIT
#include "ui/accessibility/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QRegularExpression>

#include "data/text_codec.h"
#include "ui/accessibility/accessible_edit.h"
#include "ui/accessibility/accessible_grid.h"
#include "ui/controls/db_edit.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_button.h"
#include "ui/controls/label.h"
#include "ui/grid/db_grid.h"
#include "ui/grid/grid_cell_editor.h"
#include "ui/window/form.h"

namespace userdesk::ui {

using namespace data;

namespace {

// The label whose FocusControl is the control, if one stands beside it.
TLabel* labelOf(const QWidget* control) {
  // A control without a parent has no siblings to search, and the loop below would dereference the
  // null parent.
  if (!control->parentWidget()) return nullptr;
  // Only the direct children of the control's own parent are looked at, so a label inside another
  // container is not found. When several labels point at the control, the first in child order
  // wins.
  for (TLabel* label : control->parentWidget()->findChildren<TLabel*>(Qt::FindDirectChildrenOnly)) {
    if (label->focusControl() == control) return label;
  }
  return nullptr;
}

// The caption as shown: the accelerator marks are not spoken.
QString spokenCaption(const Text& caption) {
  QString text = toQString(caption);
  // An ampersand stays only when another one follows it, so each run loses its last one: "&Save"
  // becomes "Save" and "R&&D" is already "R&D" after this step.
  text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  // Longer runs still hold doubled marks here: "&&&&" was cut to "&&&" above and now becomes "&&",
  // the two literal ampersands the caption shows.
  return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// A window: a frame named by its caption.
class AccessibleForm : public QAccessibleWidget {
 public:
  explicit AccessibleForm(TForm* form) : QAccessibleWidget(form, QAccessible::Window) {}
};

// A label: static text naming the control it stands for.
class AccessibleLabel : public QAccessibleWidget {
 public:
  explicit AccessibleLabel(TLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return spokenCaption(label()->caption());
    return QAccessibleWidget::text(kind);
  }

  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> found;
    // The relation in a returned pair describes the other object, so the control is reported as
    // the labelled one. AccessibleDataEdit::relations() gives the same link from the other end,
    // with the label as Label.
    if ((match & QAccessible::Labelled) && label()->focusControl()) {
      if (QAccessibleInterface* control =
              QAccessible::queryAccessibleInterface(label()->focusControl()))
        found.append({control, QAccessible::Labelled});
    }
    return found;
  }

 private:
  TLabel* label() const { return static_cast<TLabel*>(widget()); }
};

// A bound edit, named by its label's caption.
class AccessibleDataEdit : public AccessibleEdit {
 public:
  // The lambda is run on each state query rather than once here, so the reported read-only state
  // follows the edit as it changes.
  explicit AccessibleDataEdit(TDBEdit* edit)
      : AccessibleEdit(edit, [edit] { return edit->acceptsTyping(); }) {}

  QString text(QAccessible::Text kind) const override {
    // An accessible name set on the widget takes precedence over the label. With neither, the base
    // class answers, as it does for the other kinds of text, the value among them.
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      if (const TLabel* label = labelOf(widget())) return spokenCaption(label->caption());
    }
    return AccessibleEdit::text(kind);
  }

  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> found;
    if (match & QAccessible::Label) {
      if (TLabel* label = labelOf(widget()))
        found.append({QAccessible::queryAccessibleInterface(label), QAccessible::Label});
    }
    return found;
  }
};

// The grid's in-place editor: the editor of the current cell, and a child of it.
class AccessibleCellEditor : public AccessibleEdit {
 public:
  // The constant true means that this editor never reports itself as read-only.
  AccessibleCellEditor(GridCellEditor* editor, TDBGrid* grid)
      : AccessibleEdit(editor, [] { return true; }), grid_(grid) {}

  // Answers with the table cell instead of the parent widget, to match GridCell::child(), which
  // gives this editor as the cell's child. Without a current cell the table itself is the parent.
  // The cast relies on accessibleFactory() creating an AccessibleGrid for a TDBGrid.
  QAccessibleInterface* parent() const override {
    auto* table = static_cast<AccessibleGrid*>(QAccessible::queryAccessibleInterface(grid_));
    QAccessibleInterface* cell = table ? table->currentCell() : nullptr;
    return cell ? cell : table;
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      auto* table = static_cast<AccessibleGrid*>(QAccessible::queryAccessibleInterface(grid_));
      // The grid column is turned into a table column, which skips hidden ones, and
      // columnDescription() turns it back to fetch the title. A hidden current column becomes -1
      // on the way and gives an empty name.
      if (table) return table->columnDescription(table->tableColumn(grid_->currentColumn()));
    }
    return AccessibleEdit::text(kind);
  }

 private:
  TDBGrid* grid_;
};

// A group box or radio group: a grouping named by its caption.
class AccessibleGroup : public QAccessibleWidget {
 public:
  explicit AccessibleGroup(TGroupBox* group) : QAccessibleWidget(group, QAccessible::Grouping) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name)
      return spokenCaption(static_cast<TGroupBox*>(widget())->caption());
    return QAccessibleWidget::text(kind);
  }
};

// A button of a radio group: a radio button, whatever Qt's own exclusivity says, pressed through
// the group like a click.
class AccessibleGroupButton : public QAccessibleWidget {
 public:
  explicit AccessibleGroupButton(GroupButton* button)
      : QAccessibleWidget(button, QAccessible::RadioButton) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return button()->text();
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = button()->isChecked();
    return state;
  }

  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& name) override {
    // Toggle is accepted as well as press, and both run click(), so the button's usual signals are
    // sent. For a disabled button the request ends here and is not handed to the base class.
    if (name == pressAction() || name == toggleAction()) {
      if (button()->isEnabled()) button()->click();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  GroupButton* button() const { return static_cast<GroupButton*>(widget()); }
};

// The class name Qt passes is ignored; the object's own type decides. The order of the tests
// matters: GridCellEditor and TDBEdit are line edits too, so both must be tried before the general
// QLineEdit case, which would otherwise take them and lose their names and their own rule for
// read-only.
QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  if (auto* grid = qobject_cast<TDBGrid*>(object)) return new AccessibleGrid(grid);
  if (auto* editor = qobject_cast<GridCellEditor*>(object)) {
    // The grid need not be the editor's direct parent, so the search climbs through all ancestors
    // and takes the nearest grid. Without one there is no cell to attach to, and the factory
    // declines.
    for (QWidget* up = editor->parentWidget(); up; up = up->parentWidget()) {
      if (auto* grid = qobject_cast<TDBGrid*>(up)) return new AccessibleCellEditor(editor, grid);
    }
    return nullptr;
  }
  if (auto* edit = qobject_cast<TDBEdit*>(object)) return new AccessibleDataEdit(edit);
  // Every other line edit (the login dialog's) too, so that no password leaves by its changes.
  if (auto* edit = qobject_cast<QLineEdit*>(object))
    return new AccessibleEdit(edit, [edit] { return !edit->isReadOnly(); });
  if (auto* label = qobject_cast<TLabel*>(object)) return new AccessibleLabel(label);
  if (auto* group = qobject_cast<TGroupBox*>(object)) return new AccessibleGroup(group);
  if (auto* button = qobject_cast<GroupButton*>(object)) return new AccessibleGroupButton(button);
  if (auto* form = qobject_cast<TForm*>(object)) return new AccessibleForm(form);
  // A null result tells Qt that this factory has nothing for the object, and Qt goes on to its
  // other factories and built-in interfaces.
  return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
  // The initializer of the static runs on the first call only. Qt keeps the interface it has once
  // created for an object, so a control queried before this point would stay with the built-in
  // one.
  static const bool installed = [] {
    QAccessible::installFactory(accessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace userdesk::ui
