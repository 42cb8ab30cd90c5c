// SPDX-License-Identifier: MIT
#include "ui/grid/db_grid.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScrollBar>

#include "data/ado_table.h"
#include "data/data_source.h"
#include "data/field.h"
#include "ui/controls/event_errors.h"
#include "ui/drawing/scaling.h"
#include "ui/drawing/sunken_border.h"
#include "ui/grid/db_grid_link.h"
#include "ui/grid/db_grid_metrics.h"
#include "ui/grid/grid_cell_editor.h"

namespace userdesk::ui {

using namespace data;

TDBGrid::TDBGrid(QWidget* parent)
    : QAbstractScrollArea(parent),
      link_(std::make_unique<Link>(*this)),
      cell_(std::make_unique<CellValue>(*this)) {
  editor_ = new GridCellEditor(*this, viewport());
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setLineWidth(kSunkenBorderWidth);
  setFocusPolicy(Qt::StrongFocus);
  // The grid is the input method's client while its editor is closed (db_grid_input.cpp).
  setAttribute(Qt::WA_InputMethodEnabled);
  // No menu on the right button, the scroll bars' own included.
  setContextMenuPolicy(Qt::PreventContextMenu);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setMouseTracking(true);
  titleFont_ = font();

  // The vertical bar stands for record numbers: its actions move the table, and a dragged thumb
  // goes to its record only when it is released.
  QScrollBar* vertical = verticalScrollBar();
  vertical->setContextMenuPolicy(Qt::PreventContextMenu);
  vertical->setTracking(false);
  vertical->installEventFilter(this);
  connect(vertical, &QScrollBar::actionTriggered, this, &TDBGrid::scrollBarAction);
  connect(vertical, &QScrollBar::sliderReleased, this, &TDBGrid::scrollBarReleased);
  horizontalScrollBar()->setContextMenuPolicy(Qt::PreventContextMenu);
}

TDBGrid::~TDBGrid() {
  delete editor_;
  editor_ = nullptr;
  cell_->setDataSource(nullptr);
  link_->setDataSource(nullptr);
}

TDataSource* TDBGrid::dataSource() const {
  return link_->dataSource();
}

void TDBGrid::setDataSource(TDataSource* source) {
  link_->setDataSource(source);
  cell_->setDataSource(source);
  layoutChanged();
}

TADOTable* TDBGrid::table() const {
  return link_->dataSource() ? link_->dataSource()->dataSet() : nullptr;
}

TADOTable* TDBGrid::openTable() const {
  return link_->active() ? table() : nullptr;
}

void TDBGrid::setTitleFont(const QFont& font) {
  titleFont_ = font;
  layoutChanged();
}

QVariantList TDBGrid::columnsDefinition() const {
  QVariantList list;
  for (const GridColumn& column : columns_) {
    list.append(QVariantMap{{QStringLiteral("FieldName"), column.fieldName},
                            {QStringLiteral("Width"), column.width},
                            {QStringLiteral("Visible"), column.visible},
                            {QStringLiteral("Expanded"), column.expanded}});
  }
  return list;
}

void TDBGrid::setColumnsDefinition(const QVariantList& columns) {
  columns_.clear();
  for (const QVariant& item : columns) {
    const QVariantMap map = item.toMap();
    GridColumn column;
    column.fieldName = map.value(QStringLiteral("FieldName")).toString();
    column.width = map.value(QStringLiteral("Width"), column.width).toInt();
    column.visible = map.value(QStringLiteral("Visible"), true).toBool();
    column.expanded = map.value(QStringLiteral("Expanded"), false).toBool();
    columns_.append(column);
  }
  currentColumn_ = 0;
  cell_->setFieldName(columns_.isEmpty() ? QString() : columns_[0].fieldName);
  layoutChanged();
}

TField* TDBGrid::columnField(int column) const {
  const TADOTable* table = this->table();
  if (!table || column < 0 || column >= columns_.size()) return nullptr;
  return table->findField(columns_[column].fieldName);
}

QString TDBGrid::columnTitle(int column) const {
  if (const TField* field = columnField(column)) return toQString(field->displayName());
  return columns_[column].fieldName;
}

int TDBGrid::currentLine() const {
  return openTable() ? link_->activeRecord() : -1;
}

int TDBGrid::rowHeight() const {
  return QFontMetrics(font()).height() + 2 * kCellMargin;
}

int TDBGrid::titleHeight() const {
  return QFontMetrics(titleFont_).height() + 2 * kCellMargin;
}

int TDBGrid::visibleRowCount() const {
  const int available = viewport()->height() - titleHeight() - kLineWidth;
  return qMax(1, available / (rowHeight() + kLineWidth));
}

void TDBGrid::scaleContents(int multiplier, int divisor) {
  titleFont_ = QFont(titleFont_);
  titleFont_.setPixelSize(mulDiv(titleFont_.pixelSize(), multiplier, divisor));
  for (GridColumn& column : columns_) column.width = mulDiv(column.width, multiplier, divisor);
  layoutChanged();
}

void TDBGrid::loaded() {
  layoutChanged();
}

// The table keeps as many rows for the grid as it shows.
void TDBGrid::layoutChanged() {
  forgetCellTexts();
  if (link_->bufferCount() != visibleRowCount()) link_->setBufferCount(visibleRowCount());
  updateScrollBars();
  placeEditor();
  updateInputMethod();
  viewport()->update();
}

// --- geometry -------------------------------------------------------------------------------

int TDBGrid::contentWidth() const {
  int width = kIndicatorWidth + kLineWidth;
  for (const GridColumn& column : columns_) {
    if (column.visible) width += column.width + kLineWidth;
  }
  return width;
}

// Left edge of a column in content coordinates (before horizontal scrolling).
int TDBGrid::columnLeft(int column) const {
  int x = kIndicatorWidth + kLineWidth;
  for (int i = 0; i < column; ++i) {
    if (columns_[i].visible) x += columns_[i].width + kLineWidth;
  }
  return x;
}

int TDBGrid::lineTop(int line) const {
  return titleHeight() + kLineWidth + line * (rowHeight() + kLineWidth);
}

QRect TDBGrid::cellRect(int line, int column) const {
  const int offset = horizontalScrollBar()->value();
  if (column < 0) return QRect(-offset, lineTop(line), kIndicatorWidth, rowHeight());
  return QRect(columnLeft(column) - offset, lineTop(line), columns_[column].width, rowHeight());
}

QRect TDBGrid::titleRect(int column) const {
  const int offset = horizontalScrollBar()->value();
  if (column < 0) return QRect(-offset, 0, kIndicatorWidth, titleHeight());
  return QRect(columnLeft(column) - offset, 0, columns_[column].width, titleHeight());
}

TDBGrid::Hit TDBGrid::hitTest(const QPoint& position) const {
  Hit hit;
  const int x = position.x() + horizontalScrollBar()->value();
  const int y = position.y();
  if (x < 0 || y < 0) return hit;
  // Lines shown: the rows the table holds for the grid, or one blank line without any.
  const int lines = qMax(1, link_->recordCount());
  bool title = y < titleHeight() + kLineWidth;
  if (!title) {
    hit.line = (y - titleHeight() - kLineWidth) / (rowHeight() + kLineWidth);
    if (hit.line >= lines) return Hit{};
  }
  if (x < kIndicatorWidth + kLineWidth) {
    hit.area = title ? Hit::Area::Corner : Hit::Area::Indicator;
    return hit;
  }
  for (int i = 0; i < columns_.size(); ++i) {
    if (!columns_[i].visible) continue;
    const int left = columnLeft(i);
    const int right = left + columns_[i].width;
    if (title && qAbs(x - right) <= kResizeMargin) {
      hit.area = Hit::Area::TitleEdge;
      hit.column = i;
      return hit;
    }
    if (x >= left && x <= right) {
      hit.area = title ? Hit::Area::Title : Hit::Area::Cell;
      hit.column = i;
      return hit;
    }
  }
  return Hit{};
}

// --- scroll bars --------------------------------------------------------------------------

// Horizontal: only while the columns are wider than the grid. Vertical: the current row's
// record number, hidden while the table has fewer than two rows.
void TDBGrid::updateScrollBars() {
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, qMax(0, contentWidth() - viewport()->width()));
  horizontal->setPageStep(viewport()->width());
  const TADOTable* table = openTable();
  const int records = table ? table->recordCount() : 0;
  setVerticalScrollBarPolicy(records >= 2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  if (records >= 2) {
    QScrollBar* vertical = verticalScrollBar();
    const QSignalBlocker blocker(vertical);
    vertical->setRange(1, records);
    vertical->setPageStep(visibleRowCount());
    syncScrollBar();
  }
}

// The bar's position is the current record number; it stays put while a row is inserted.
void TDBGrid::syncScrollBar() {
  const TADOTable* table = openTable();
  if (!table || table->recNo() <= 0) return;
  QScrollBar* vertical = verticalScrollBar();
  const QSignalBlocker blocker(vertical);
  if (!vertical->isSliderDown()) vertical->setValue(table->recNo());
}

// --- events ---------------------------------------------------------------------------------

bool TDBGrid::event(QEvent* event) {
  // Tab and Shift+Tab belong to the grid: they move between cells, never out of the grid.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
  // Every key ends here, used or not: none reaches the window.
  event->accept();
  reportingErrors(this, [this, event] { handleKey(event); });
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layoutChanged();
}

void TDBGrid::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) layoutChanged();
  QAbstractScrollArea::changeEvent(event);
}

void TDBGrid::scrollContentsBy(int, int) {
  placeEditor();
  viewport()->update();
}

// --- focus and the pending cell text -----------------------------------------------------------

bool TDBGrid::ownsFocus() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == this || isAncestorOf(focus));
}

void TDBGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
  grid_accessibility::currentCellChanged(*this);
}

void TDBGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
  focusLeaving();
  grid_accessibility::currentCellChanged(*this);
}

// Only a move of the focus to another control of this window is a leave: an error box, a dialog
// or the window going away is not. An untouched new row is dropped; otherwise the pending cell
// text is written. On failure the grid takes the focus back and the error shows afterwards.
void TDBGrid::focusLeaving() {
  const QWidget* to = QApplication::focusWidget();
  if (!to || ownsFocus() || to->window() != window()) return;
  TADOTable* table = openTable();
  if (!table) return;
  try {
    if (isUntouchedNewRow())
      table->cancel();
    else
      writePendingText();
    hideEditor();
  } catch (...) {
    if (isEditorShown())
      editor_->setFocus(Qt::OtherFocusReason);
    else
      setFocus(Qt::OtherFocusReason);
    reportErrorLater(std::current_exception(), this);
  }
}

}  // namespace userdesk::ui
