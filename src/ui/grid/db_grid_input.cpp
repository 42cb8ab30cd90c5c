// SPDX-License-Identifier: MIT
// Composed input on the grid. While the editor is closed the grid itself is the input method's
// client, so that the first key of a composition reaches the input method instead of opening
// the editor as a typed character. The composition then starts the editor and goes on in it;
// the grid keeps the focus until the composition ends, because moving the focus makes the
// input method commit what it has composed so far.

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QTimer>

#include "data/ado_table.h"
#include "ui/controls/event_errors.h"
#include "ui/grid/db_grid.h"
#include "ui/grid/db_grid_link.h"
#include "ui/grid/grid_cell_editor.h"

namespace userdesk::ui {

void TDBGrid::inputMethodEvent(QInputMethodEvent* event) {
  reportingErrors(this, [this, event] { handleInput(event); });
}

void TDBGrid::handleInput(QInputMethodEvent* event) {
  const bool changes = !event->commitString().isEmpty() || !event->preeditString().isEmpty() ||
                       event->replacementLength() != 0;
  if (!isEditorShown()) {
    if (!changes) return;
    // As a typed character does: the edit request first, then the whole text replaced.
    showEditor(EditorSelection::All, EditorFocus::LeaveWithGrid);
  }
  if (!isEditorShown()) {
    event->ignore();
    QGuiApplication::inputMethod()->reset();
    return;
  }
  QCoreApplication::sendEvent(editor_, event);
  if (!event->isAccepted()) {
    // The row cannot be edited: the input method drops what it holds, as the editor did.
    QGuiApplication::inputMethod()->reset();
    return;
  }
  // The editor takes the focus once the input method has finished with this event: a focus
  // change asks it to commit, and until then it still holds the text it is delivering.
  if (event->preeditString().isEmpty() && hasFocus()) {
    QTimer::singleShot(0, this, [this] {
      if (hasFocus() && isEditorShown()) editor_->setFocus(Qt::OtherFocusReason);
    });
  }
}

// While the editor is shown the input method talks to it, through the grid until the editor
// has the focus; otherwise the current cell is where a composition would start.
QVariant TDBGrid::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (isEditorShown()) {
    const QVariant value = editor_->inputMethodQuery(query);
    const QPoint offset = editor_->mapTo(this, QPoint(0, 0));
    if (value.typeId() == QMetaType::QRect) return value.toRect().translated(offset);
    if (value.typeId() == QMetaType::QRectF) return value.toRectF().translated(offset);
    return value;
  }
  switch (query) {
    case Qt::ImEnabled:
      return openTable() && cell_->field();
    case Qt::ImCursorRectangle: {
      const int line = currentLine();
      if (line < 0 || currentColumn_ >= columns_.size()) break;
      return cellRect(line, currentColumn_).translated(viewport()->mapTo(this, QPoint(0, 0)));
    }
    default:
      break;
  }
  return QAbstractScrollArea::inputMethodQuery(query);
}

// Called on every move and change of the table: only what the grid itself answers can change.
void TDBGrid::updateInputMethod() {
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle);
}

}  // namespace userdesk::ui
