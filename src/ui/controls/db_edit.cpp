// SPDX-License-Identifier: MIT
#include "ui/controls/db_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "data/data_source.h"
#include "data/field.h"
#include "ui/controls/edit_input.h"
#include "ui/controls/event_errors.h"
#include "ui/controls/focus_leave.h"
#include "ui/controls/password_mask.h"
#include "ui/drawing/sunken_border.h"

namespace userdesk::ui {

using namespace data;

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), limit_(new InputLimit(this)) {
  setFrame(false);
  // Room for the sunken border, which paintEvent draws.
  const int border = kSunkenBorderWidth;
  setContentsMargins(border, border, border, border);
  setFocusPolicy(Qt::StrongFocus);
  setValidator(limit_);
  updateReadOnly();
  // Every change by the user, and only those, leaves input pending.
  connect(this, &QLineEdit::textEdited, this, [this] { link_.setModified(); });
  connect(this, &QLineEdit::textChanged, this,
          [this](const QString& text) { limit_->setPrevious(text); });
}

void TDBEdit::setDataSource(TDataSource* source) {
  link_.setDataSource(source);
}

void TDBEdit::setPasswordChar(const Text& character) {
  passwordChar_ = character;
  const QString shown = toQString(character);
  if (shown.isEmpty())
    unmask(this);
  else
    maskWith(this, shown.front());
  updateReadOnly();
}

void TDBEdit::setAutoSize(bool on) {
  autoSize_ = on;
  adjustHeight();
}

int TDBEdit::inputLimit() const {
  const TField* field = link_.field();
  return field && field->dataType() == FieldType::String ? field->size() : 0;
}

void TDBEdit::loaded() {
  adjustHeight();
  showField();
}

void TDBEdit::showField() {
  // A masked field's values stay out of the table's messages too.
  if (!passwordChar_.isEmpty() && link_.field()) link_.field()->setConcealed(true);
  const TField* field = link_.field();
  Text text;
  if (field) text = hasFocus() && field->canModify() ? field->editText() : field->displayText();
  // A stored value longer than the limit is shown whole; the limit holds for what the user adds.
  limit_->setLimit(0);
  setText(toQString(text));
  limit_->setLimit(inputLimit());
  setCursorPosition(0);  // a long value shows its beginning
  updateReadOnly();
}

bool TDBEdit::acceptsTyping() const {
  if (!link_.canModify()) return false;
  return link_.editing() || (link_.dataSource() && link_.dataSource()->autoEdit());
}

void TDBEdit::writeField() {
  link_.field()->setAsText(toText(text()));
}

void TDBEdit::editingChanged() {
  updateReadOnly();
}

void TDBEdit::updateReadOnly() {
  setReadOnly(!(link_.editing() && link_.canModify()));
  // Qt turns input methods off for a read-only edit; a bound edit keeps them, so that the first
  // keystroke of an input method can start the edit.
  if (link_.field()) setAttribute(Qt::WA_InputMethodEnabled, true);
}

bool TDBEdit::requestEdit() {
  if (!link_.field()) return false;
  if (isReadOnly()) {
    const bool asked = succeedsOrReportsLater(this, [this] { link_.edit(); });
    updateReadOnly();
    if (!asked) return false;
  }
  return !isReadOnly();
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    link_.reset();
    selectAll();
    event->accept();
    return;
  }
  // A masked text is never copied, and so never cut either.
  if (echoMode() != QLineEdit::Normal && event->matches(QKeySequence::Cut)) {
    event->accept();
    return;
  }
  if (changesText(event)) {
    if (!requestEdit()) {
      event->accept();
      return;
    }
    const TField* field = link_.field();
    for (const char c : toText(event->text())) {
      if (static_cast<unsigned char>(c) >= 32 && !field->isValidChar(c)) {
        QApplication::beep();
        event->accept();
        return;
      }
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TDBEdit::inputMethodEvent(QInputMethodEvent* event) {
  const bool changes = !event->commitString().isEmpty() || !event->preeditString().isEmpty() ||
                       event->replacementLength() > 0;
  if (changes && !requestEdit()) {
    event->ignore();
    return;
  }
  QLineEdit::inputMethodEvent(event);
  composition_.follow(event);
}

// The middle button pastes the X selection.
void TDBEdit::mouseReleaseEvent(QMouseEvent* event) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() &&
      !clipboard->text(QClipboard::Selection).isEmpty() && !requestEdit()) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

// A drop is offered wherever the field can be changed; the edit request comes with the drop.
void TDBEdit::dragEnterEvent(QDragEnterEvent* event) {
  dragMoveEvent(event);
}

void TDBEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (!isReadOnly() || !link_.canModify()) {
    QLineEdit::dragMoveEvent(event);
    return;
  }
  setReadOnly(false);
  QLineEdit::dragMoveEvent(event);
  updateReadOnly();
}

void TDBEdit::dropEvent(QDropEvent* event) {
  if (event->mimeData()->hasText() && !requestEdit()) {
    event->ignore();
    return;
  }
  QLineEdit::dropEvent(event);
}

// Qt's own menu; while the table is browsing, its changing commands make the edit request first.
void TDBEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = nullptr;
  if (isReadOnly() && link_.canModify()) {
    setReadOnly(false);
    menu = createStandardContextMenu();
    updateReadOnly();
    using Command = void (QLineEdit::*)();
    const std::pair<QString, Command> commands[] = {{QLineEdit::tr("&Undo"), &QLineEdit::undo},
                                                    {QLineEdit::tr("&Redo"), &QLineEdit::redo},
                                                    {QLineEdit::tr("Cu&t"), &QLineEdit::cut},
                                                    {QLineEdit::tr("&Paste"), &QLineEdit::paste},
                                                    {QLineEdit::tr("Delete"), &QLineEdit::del}};
    for (QAction* action : menu->actions()) {
      if (action->menu()) {  // control characters to insert: not offered before the edit starts
        menu->removeAction(action);
        continue;
      }
      const QString label = action->text().section(u'\t', 0, 0);
      for (const auto& [text, command] : commands) {
        if (label != text) continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this, command = command] {
          if (requestEdit()) (this->*command)();
        });
      }
    }
  } else {
    menu = createStandardContextMenu();
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
  const bool enters =
      event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
  // Entering shows the edit text; a change kept after a failed write stays as typed.
  if (enters && !link_.isModified()) showField();
  QLineEdit::focusInEvent(event);  // selects the whole text when the keyboard brought the focus
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
  const bool leaves = isFocusLeave(this, event);
  QLineEdit::focusOutEvent(event);
  if (!leaves) return;
  try {
    link_.updateRecord();
  } catch (...) {
    returnFocusAndReport(this, std::current_exception(), [this] { selectAll(); });
    return;
  }
  showField();
}

void TDBEdit::adjustHeight() {
  if (autoSize_) resize(width(), QFontMetrics(font()).height() + 8);
}

void TDBEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  drawSunkenBorder(painter, rect(), palette());
}

void TDBEdit::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) adjustHeight();
  QLineEdit::changeEvent(event);
}

}  // namespace userdesk::ui
