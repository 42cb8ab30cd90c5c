// SPDX-License-Identifier: MIT
// The grid's mouse: presses on cells, resizing and moving columns by their titles, the vertical
// scroll bar as record numbers, and the wheel.

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "data/ado_table.h"
#include "ui/controls/event_errors.h"
#include "ui/grid/db_grid.h"
#include "ui/grid/db_grid_link.h"
#include "ui/grid/db_grid_metrics.h"

namespace userdesk::ui {

using namespace data;

void TDBGrid::mousePressEvent(QMouseEvent* event) {
  event->accept();
  reportingErrors(this, [this, event] { pressMouse(event); });
}

void TDBGrid::pressMouse(const QMouseEvent* event) {
  titleDrag_ = TitleDrag::None;
  // Every press gives the grid the focus first; a control that keeps it stops the press.
  if (!takeFocusForMouse()) return;
  const Hit hit = hitTest(event->position().toPoint());
  if (hit.area == Hit::Area::None || hit.area == Hit::Area::Corner) hideEditor();
  switch (hit.area) {
    case Hit::Area::Cell:
    case Hit::Area::Indicator:
      pressCell(hit, event->button());
      break;
    case Hit::Area::Title:
    case Hit::Area::TitleEdge:
      writePendingText();
      hideEditor();
      if (event->button() != Qt::LeftButton) break;
      titleDrag_ = hit.area == Hit::Area::TitleEdge ? TitleDrag::Resize : TitleDrag::Pending;
      dragColumn_ = hit.column;
      dragStartX_ = event->position().toPoint().x();
      dragStartWidth_ = columns_[hit.column].width;
      break;
    default:
      break;
  }
}

// In a window that is not active yet the focus arrives with the activation: the press counts
// when the grid is the control that will have it.
bool TDBGrid::takeFocusForMouse() {
  if (!ownsFocus()) setFocus(Qt::MouseFocusReason);
  if (ownsFocus()) return true;
  if (window()->isActiveWindow()) return false;
  const QWidget* next = window()->focusWidget();
  return next && (next == this || isAncestorOf(next));
}

// A double click acts as a second press.
void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  mousePressEvent(event);
}

// Moves the table by the difference of rows; on a data cell its column becomes current. A move
// that fails leaves the current cell where it was.
void TDBGrid::pressCell(const Hit& hit, Qt::MouseButton button) {
  TADOTable* table = openTable();
  if (!table) return;
  const int currentLine = qMax(0, link_->activeRecord());
  const bool onCurrentCell =
      hit.area == Hit::Area::Cell && hit.line == currentLine && hit.column == currentColumn_;
  writePendingText();
  hideEditor();
  if (hit.line != currentLine) table->moveBy(hit.line - currentLine);
  if (hit.area == Hit::Area::Cell) selectColumn(hit.column);
  // A left press on the cell that was current already opens the editor.
  if (onCurrentCell && button == Qt::LeftButton) showEditor(EditorSelection::All);
}

void TDBGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint position = event->position().toPoint();
  switch (titleDrag_) {
    case TitleDrag::None: {
      const bool onEdge = hitTest(position).area == Hit::Area::TitleEdge;
      viewport()->setCursor(onEdge ? Qt::SplitHCursor : Qt::ArrowCursor);
      return;
    }
    case TitleDrag::Pending:
      if (qAbs(position.x() - dragStartX_) >= QApplication::startDragDistance())
        titleDrag_ = TitleDrag::Move;
      return;
    case TitleDrag::Resize: {
      // The width follows the pointer; one that would be too narrow keeps the width at the press.
      const int width = dragStartWidth_ + position.x() - dragStartX_;
      columns_[dragColumn_].width = width > kMinimumColumnWidth ? width : dragStartWidth_;
      updateScrollBars();
      placeEditor();
      viewport()->update();
      return;
    }
    case TitleDrag::Move:
      return;
  }
}

void TDBGrid::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (titleDrag_ == TitleDrag::Move) finishTitleDrag(event->position().toPoint());
  titleDrag_ = TitleDrag::None;
}

// The dragged column takes the place of the column under the pointer; the current column
// stays on the same field.
void TDBGrid::finishTitleDrag(const QPoint& position) {
  const int x = position.x() + horizontalScrollBar()->value();
  int target = -1;
  for (int i = 0; i < columns_.size(); ++i) {
    if (!columns_[i].visible) continue;
    if (x >= columnLeft(i) && x < columnLeft(i) + columns_[i].width + kLineWidth) target = i;
  }
  if (target < 0) {
    if (x >= contentWidth())
      target = lastVisibleColumn();
    else if (x < columnLeft(firstVisibleColumn()))
      target = firstVisibleColumn();
  }
  if (target < 0 || target == dragColumn_) return;
  const QString current = columns_[currentColumn_].fieldName;
  columns_.move(dragColumn_, target);
  for (int i = 0; i < columns_.size(); ++i) {
    if (columns_[i].fieldName == current) currentColumn_ = i;
  }
  viewport()->update();
}

// --- the vertical scroll bar ---------------------------------------------------------------------

bool TDBGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == verticalScrollBar()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        // Using the bar gives the grid the focus; a control that keeps it stops the bar.
        if (!takeFocusForMouse()) return true;
        break;
      case QEvent::Wheel:
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
      default:
        break;
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

// The arrows go to the row just above the top row or just below the bottom row, the page
// areas move by the rows shown; a dragged thumb waits for its release.
void TDBGrid::scrollBarAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      moveFromScrolling(
          [this](TADOTable& table) { table.moveBy(-(qMax(0, link_->activeRecord()) + 1)); });
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      moveFromScrolling([this](TADOTable& table) {
        table.moveBy(link_->recordCount() - qMax(0, link_->activeRecord()));
      });
      break;
    case QAbstractSlider::SliderPageStepSub:
      moveFromScrolling([this](TADOTable& table) { table.moveBy(-visibleRowCount()); });
      break;
    case QAbstractSlider::SliderPageStepAdd:
      moveFromScrolling([this](TADOTable& table) { table.moveBy(visibleRowCount()); });
      break;
    case QAbstractSlider::SliderToMinimum:
      moveFromScrolling([](TADOTable& table) { table.first(); });
      break;
    case QAbstractSlider::SliderToMaximum:
      moveFromScrolling([](TADOTable& table) { table.last(); });
      break;
    default:
      break;
  }
  // The bar shows the table's record number, whatever the action would have made of it.
  QScrollBar* vertical = verticalScrollBar();
  if (!vertical->isSliderDown()) vertical->setSliderPosition(vertical->value());
}

// The released thumb goes to the record at its position, clamped to the first and last rows.
void TDBGrid::scrollBarReleased() {
  const int position = verticalScrollBar()->sliderPosition();
  moveFromScrolling([position](TADOTable& table) {
    table.checkBrowseMode();
    if (position <= 1)
      table.first();
    else if (position >= table.recordCount())
      table.last();
    else
      table.setRecNo(position);
  });
  verticalScrollBar()->setSliderPosition(verticalScrollBar()->value());
}

void TDBGrid::moveFromScrolling(const std::function<void(TADOTable&)>& move) {
  TADOTable* table = openTable();
  if (!table) return;
  try {
    writePendingText();
    move(*table);
  } catch (...) {
    // A held arrow must not repeat a failing move while the error box is open: the bar is
    // told the button went up.
    QScrollBar* vertical = verticalScrollBar();
    if (vertical->isVisible()) {
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(vertical, &release);
    }
    reportErrorLater(std::current_exception(), this);
  }
  syncScrollBar();
}

// Each notch moves the current row three rows, as the bar's arrows would move it step by step.
void TDBGrid::wheelEvent(QWheelEvent* event) {
  event->accept();
  wheelRemainder_ += event->angleDelta().y();
  const int notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
  if (notches == 0) return;
  wheelRemainder_ -= notches * QWheelEvent::DefaultDeltasPerStep;
  moveFromScrolling([notches](TADOTable& table) { table.moveBy(-notches * kRowsPerWheelNotch); });
}

}  // namespace userdesk::ui
