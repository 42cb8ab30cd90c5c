/*
 * Draws a table's rows as a grid of cells and moves the current row and column from the keyboard.
 * The nested Link turns data events into either a plain repaint or layoutChanged, which fits the
 * link's row buffer to the visible lines, updates the scroll bars and repaints. The current row
 * belongs to the table, so after Up and Down the redraw rests on the link's callbacks. The current
 * column is the grid's own state, and the code that moves it repaints directly.
 */
#include "ui/db_grid.h"

#include <qdrawutil.h>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "data/ado_table.h"
#include "data/data_source.h"
#include "data/field.h"
#include "ui/scaling.h"
#include "ui/sunken_border.h"

namespace {

constexpr int kIndicatorWidth = 11;
constexpr int kLineWidth = 1;
// Text inside a cell starts this far from its left edge and top.
constexpr int kCellMargin = 2;

}  // namespace

// Keeps the grid in step with the table: redraws on every change and follows the current row.
class TDBGrid::Link : public userdesk::TDataLink {
 public:
  explicit Link(TDBGrid& grid) : grid_(grid) {}

 protected:
  void activeChanged() override { grid_.layoutChanged(); }
  // The edit state changes the indicator's mark but no sizes, so a repaint is enough.
  void editingChanged() override { grid_.viewport()->update(); }
  void dataSetChanged() override { grid_.layoutChanged(); }
  void dataSetScrolled(int) override { grid_.layoutChanged(); }
  void recordChanged(userdesk::TField*) override { grid_.viewport()->update(); }

 private:
  // Stays valid for the link's whole life, because the grid owns the link.
  TDBGrid& grid_;
};

TDBGrid::TDBGrid(QWidget* parent)
    : QAbstractScrollArea(parent), link_(std::make_unique<Link>(*this)) {
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setLineWidth(userdesk::ui::kSunkenBorderWidth);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Off until updateScrollBars finds at least two records.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // A copy: later changes of the grid's own font do not reach the titles.
  titleFont_ = font();
}

TDBGrid::~TDBGrid() {
  // Detached while the grid is still whole, so that a callback caused by it still finds a working
  // viewport and scroll bars.
  link_->setDataSource(nullptr);
}

userdesk::TDataSource* TDBGrid::dataSource() const {
  return link_->dataSource();
}

void TDBGrid::setDataSource(userdesk::TDataSource* source) {
  link_->setDataSource(source);
  layoutChanged();
}

userdesk::TADOTable* TDBGrid::table() const {
  // Null without a source, and also when the source has no table, so callers must check the result
  // or know that a table is there.
  return link_->dataSource() ? link_->dataSource()->dataSet() : nullptr;
}

void TDBGrid::setTitleFont(const QFont& font) {
  titleFont_ = font;
  layoutChanged();
}

QVariantList TDBGrid::columnsDefinition() const {
  QVariantList list;
  // Hidden columns are listed too, under the same keys that setColumnsDefinition reads, so a
  // definition can be read out and set again.
  for (const TColumn& column : columns_) {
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
    TColumn column;
    column.fieldName = map.value(QStringLiteral("FieldName")).toString();
    // An entry without a width keeps the default that TColumn starts with.
    column.width = map.value(QStringLiteral("Width"), column.width).toInt();
    column.visible = map.value(QStringLiteral("Visible"), true).toBool();
    column.expanded = map.value(QStringLiteral("Expanded"), false).toBool();
    columns_.append(column);
  }
  // The old index could lie past the end of the new list.
  currentColumn_ = 0;
  layoutChanged();
}

// column must be a valid index into columns_. The result is null without a table, so callers need
// a fallback.
userdesk::TField* TDBGrid::columnField(int column) const {
  const userdesk::TADOTable* table = this->table();
  return table ? table->findField(columns_[column].fieldName) : nullptr;
}

QString TDBGrid::columnTitle(int column) const {
  if (const userdesk::TField* field = columnField(column))
    return userdesk::toQString(field->displayName());
  // Without a field to ask, the title is the configured field name, so the headings show even with
  // no table attached.
  return columns_[column].fieldName;
}

int TDBGrid::rowHeight() const {
  // A font height of 16 gives a row of 20 pixels, not counting the line drawn below it.
  return QFontMetrics(font()).height() + 2 * kCellMargin;
}

int TDBGrid::titleHeight() const {
  return QFontMetrics(titleFont_).height() + 2 * kCellMargin;
}

int TDBGrid::visibleRowCount() const {
  // In a viewport 200 high with titles and rows of 20, 179 pixels remain; at 21 for each row and
  // its line that makes 8 rows, and a row that would be cut off is not counted. The minimum of 1
  // covers a viewport too low for any row.
  const int available = viewport()->height() - titleHeight() - kLineWidth;
  return qMax(1, available / (rowHeight() + kLineWidth));
}

// Scales the titles and columns only; the font of the rows and the indicator column's width are
// not touched here.
void TDBGrid::scaleContents(int multiplier, int divisor) {
  titleFont_ = QFont(titleFont_);
  titleFont_.setPixelSize(userdesk::ui::mulDiv(titleFont_.pixelSize(), multiplier, divisor));
  for (TColumn& column : columns_)
    column.width = userdesk::ui::mulDiv(column.width, multiplier, divisor);
  layoutChanged();
}

void TDBGrid::loaded() {
  layoutChanged();
}

// The table keeps as many rows for the grid as it shows.
void TDBGrid::layoutChanged() {
  // Set only when it differs, so that a callback coming back here from the link does not set the
  // same count again.
  if (link_->bufferCount() != visibleRowCount()) link_->setBufferCount(visibleRowCount());
  updateScrollBars();
  viewport()->update();
}

int TDBGrid::contentWidth() const {
  // Two visible columns of 64 give 12 + 65 + 65 = 142: each column, the indicator included, brings
  // its own line.
  int width = kIndicatorWidth + kLineWidth;
  for (const TColumn& column : columns_) {
    if (column.visible) width += column.width + kLineWidth;
  }
  return width;
}

// Horizontal: only while the columns are wider than the grid. Vertical: the current row's
// place among the table's rows, hidden while there are fewer than two.
void TDBGrid::updateScrollBars() {
  QScrollBar* horizontal = horizontalScrollBar();
  // Contents of 142 in a viewport of 100 give a range of 0 to 42. A range of 0 to 0 hides the bar
  // under the as-needed policy.
  horizontal->setRange(0, qMax(0, contentWidth() - viewport()->width()));
  horizontal->setPageStep(viewport()->width());
  const userdesk::TADOTable* table = link_->active() ? this->table() : nullptr;
  const int records = table ? table->recordCount() : 0;
  // Showing or hiding this bar changes the viewport's width, which comes back through resizeEvent
  // to layoutChanged and recomputes the horizontal range set above. That second pass sees the same
  // record count, so the policy settles.
  setVerticalScrollBarPolicy(records >= 2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  if (records >= 2) {
    QScrollBar* vertical = verticalScrollBar();
    // Keeps the bar's new position from running scrollContentsBy as if the user had moved it;
    // layoutChanged repaints anyway.
    const QSignalBlocker blocker(vertical);
    vertical->setRange(1, records);
    vertical->setPageStep(visibleRowCount());
    // The range starts at 1 to match recNo; a value of zero or less is no position and leaves the
    // bar where it is.
    if (table->recNo() > 0) vertical->setValue(table->recNo());
  }
}

bool TDBGrid::event(QEvent* event) {
  // Tab and Shift+Tab belong to the grid: they move between cells, never out of the grid.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Caught here because QWidget's own event handling would use Tab to move the focus before
    // keyPressEvent saw it. With Alt or Ctrl held the key goes on to Qt.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
  // Null while the link is inactive; the navigation keys are then still consumed but move nothing.
  userdesk::TADOTable* table = link_->active() ? this->table() : nullptr;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
    case Qt::Key_Tab:
      // Shift+Tab usually arrives as Key_Backtab; the shift test covers a plain Tab key that
      // carries the modifier.
      if (table) moveColumn(!shift);
      return;
    case Qt::Key_Backtab:
      if (table) moveColumn(false);
      return;
    case Qt::Key_Left:
      // The arrow keys stop at the first and last column, unlike Tab, which goes on to another
      // row.
      if (table && currentColumn_ > 0) --currentColumn_;
      viewport()->update();
      return;
    case Qt::Key_Right:
      if (table && currentColumn_ + 1 < columns_.size()) ++currentColumn_;
      viewport()->update();
      return;
    case Qt::Key_Up:
      if (table) table->prior();
      return;
    case Qt::Key_Down:
      if (table) table->next();
      return;
    default:
      // Leaves the key to the parent widget.
      event->ignore();
  }
}

// Past the last column to the first column of the next row, before the first to the last
// column of the previous row.
void TDBGrid::moveColumn(bool forward) {
  if (columns_.isEmpty()) return;
  // Not checked for null: keyPressEvent calls this only when it has an active table.
  userdesk::TADOTable* table = this->table();
  if (forward) {
    if (currentColumn_ + 1 < columns_.size()) {
      ++currentColumn_;
    } else {
      // The row moves first, so if next() throws the column stays where it was. Otherwise the
      // column wraps even when the table had no further row.
      table->next();
      currentColumn_ = 0;
    }
  } else {
    if (currentColumn_ > 0) {
      --currentColumn_;
    } else {
      table->prior();
      // With three columns, going back from index 0 ends at index 2.
      currentColumn_ = int(columns_.size()) - 1;
    }
  }
  viewport()->update();
}

void TDBGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  // From here on x counts from the left edge of the contents, so the paint methods can ignore
  // scrolling. The indicator column scrolls along with the rest.
  painter.translate(-horizontalScrollBar()->value(), 0);
  paintTitles(painter);
  paintRows(painter);
}

// Raised title cells, the corner cell over the indicator column first.
void TDBGrid::paintTitles(QPainter& painter) {
  const int height = titleHeight();
  const QPalette& palette = this->palette();
  const QColor lineColor = palette.color(QPalette::WindowText);
  painter.setFont(titleFont_);
  int x = 0;
  // Draws at the shared x and then moves it on, so the calls must follow the order of the columns.
  auto titleCell = [&](int width, const QString& text) {
    const QRect cell(x, 0, width, height);
    qDrawShadePanel(&painter, cell, palette, /*sunken=*/false, 1, &palette.brush(QPalette::Button));
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(cell.adjusted(kCellMargin, kCellMargin, -kCellMargin, 0),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.fillRect(x + width, 0, kLineWidth, height + kLineWidth, lineColor);
    painter.fillRect(x, height, width, kLineWidth, lineColor);
    // Past the cell and its line: the 11-pixel corner puts the first column at x 12. paintRows
    // steps the same way, which keeps titles and cells aligned.
    x += width + kLineWidth;
  };
  titleCell(kIndicatorWidth, QString());
  for (int i = 0; i < columns_.size(); ++i) {
    if (columns_[i].visible) titleCell(columns_[i].width, columnTitle(i));
  }
}

void TDBGrid::paintRows(QPainter& painter) {
  const userdesk::TADOTable* table = link_->active() ? this->table() : nullptr;
  const QPalette& palette = this->palette();
  const QColor lineColor = palette.color(QPalette::Button).darker(130);
  // One line is drawn even with no table or no rows, so that the grid does not end at its titles.
  const int lines = table ? qMax(1, link_->recordCount()) : 1;
  const int current = table ? qMax(0, link_->activeRecord()) : -1;
  const int height = rowHeight();
  painter.setFont(font());
  for (int line = 0; line < lines; ++line) {
    // With titles and rows of 20 the lines start at y 21, 42 and 63.
    const int y = titleHeight() + kLineWidth + line * (height + kLineWidth);
    // False for the blank line, whose cells are filled and ruled but get no text.
    const bool hasRow = table && line < link_->recordCount();
    const QRect indicator(0, y, kIndicatorWidth, height);
    qDrawShadePanel(&painter, indicator, palette, false, 1, &palette.brush(QPalette::Button));
    paintIndicator(painter, indicator, line == current);
    painter.fillRect(kIndicatorWidth, y, kLineWidth, height + kLineWidth, lineColor);
    painter.fillRect(0, y + height, kIndicatorWidth, kLineWidth, lineColor);
    int x = kIndicatorWidth + kLineWidth;
    for (int i = 0; i < columns_.size(); ++i) {
      const TColumn& column = columns_[i];
      if (!column.visible) continue;
      const QRect cell(x, y, column.width, height);
      // Depends on the focus, which is why both focus handlers repaint.
      const bool highlighted = hasFocus() && line == current && i == currentColumn_;
      painter.fillRect(cell, palette.color(highlighted ? QPalette::Highlight : QPalette::Base));
      if (hasRow) {
        // A column whose field is not found keeps its empty cell.
        if (const userdesk::TField* field = columnField(i)) {
          painter.setPen(palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
          const QString text = userdesk::toQString(field->displayTextAt(link_->firstRow() + line));
          painter.drawText(cell.adjusted(kCellMargin, kCellMargin, -kCellMargin, 0),
                           int(field->alignment()) | Qt::AlignTop | Qt::TextSingleLine, text);
        }
      }
      if (highlighted) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // initFrom set the rectangle to that of the whole grid, so the cell must be put in
        // afterwards.
        option.rect = cell;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
      }
      painter.fillRect(x + column.width, y, kLineWidth, height + kLineWidth, lineColor);
      painter.fillRect(x, y + height, column.width, kLineWidth, lineColor);
      x += column.width + kLineWidth;
    }
  }
}

// The current row's mark: a triangle while browsing, an I-beam while editing, an asterisk
// while inserting.
void TDBGrid::paintIndicator(QPainter& painter, const QRect& cell, bool current) {
  const userdesk::TADOTable* table = link_->active() ? this->table() : nullptr;
  if (!current || !table) return;
  const QPoint centre = cell.center();
  // The black pen and brush must not carry over to what paintRows draws next with the same
  // painter.
  painter.save();
  painter.setPen(Qt::black);
  painter.setBrush(Qt::black);
  switch (table->state()) {
    case userdesk::DataSetState::Edit:
      painter.drawLine(centre.x(), centre.y() - 4, centre.x(), centre.y() + 4);
      painter.drawLine(centre.x() - 2, centre.y() - 4, centre.x() + 2, centre.y() - 4);
      painter.drawLine(centre.x() - 2, centre.y() + 4, centre.x() + 2, centre.y() + 4);
      break;
    case userdesk::DataSetState::Insert:
      painter.drawLine(centre.x(), centre.y() - 3, centre.x(), centre.y() + 3);
      painter.drawLine(centre.x() - 3, centre.y(), centre.x() + 3, centre.y());
      painter.drawLine(centre.x() - 2, centre.y() - 2, centre.x() + 2, centre.y() + 2);
      painter.drawLine(centre.x() - 2, centre.y() + 2, centre.x() + 2, centre.y() - 2);
      break;
    // Takes every state other than Edit and Insert, browsing included.
    default: {
      // Around a centre of (5, 30) the corners are (3, 26), (7, 30) and (3, 34), so the triangle
      // points right at the row.
      const QPolygon arrow({QPoint(centre.x() - 2, centre.y() - 4),
                            QPoint(centre.x() + 2, centre.y()),
                            QPoint(centre.x() - 2, centre.y() + 4)});
      painter.drawPolygon(arrow);
      break;
    }
  }
  painter.restore();
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new height changes how many rows fit, and a new width the horizontal range.
  layoutChanged();
}

void TDBGrid::changeEvent(QEvent* event) {
  // The row height follows the font, so the number of rows the link keeps may have to change.
  if (event->type() == QEvent::FontChange) layoutChanged();
  QAbstractScrollArea::changeEvent(event);
}

void TDBGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void TDBGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void TDBGrid::scrollContentsBy(int, int) {
  // Repaints everything instead of shifting pixels, since paintEvent applies the horizontal offset
  // itself.
  viewport()->update();
}
