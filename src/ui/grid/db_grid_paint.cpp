// SPDX-License-Identifier: MIT
// Drawing the grid: raised titles and indicator cells, the rows the table holds for the grid,
// the current row's mark and the dotted focus rectangle of the current cell.

#include <qdrawutil.h>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>

#include "data/ado_table.h"
#include "data/data_source.h"
#include "data/field.h"
#include "ui/grid/db_grid.h"
#include "ui/grid/db_grid_link.h"
#include "ui/grid/db_grid_metrics.h"

namespace userdesk::ui {

using namespace data;

namespace {

// Every other pixel of the rectangle's outline, on a checkerboard, so that the dots of
// neighbouring cells line up.
void drawDottedRect(QPainter& painter, const QRect& rect, const QColor& color) {
  // The points are collected first and drawn in one call, so the pen is set up once for the whole
  // outline.
  QPolygon dots;
  auto dot = [&dots](int x, int y) {
    // The test uses the painter's coordinates and not an offset from the rectangle's corner, so
    // the pattern belongs to the grid as a whole. On row 18, x = 12 and x = 14 get a dot and x =
    // 13 gets none, whichever cell asks.
    if (((x + y) & 1) == 0) dots.append(QPoint(x, y));
  };
  for (int x = rect.left(); x <= rect.right(); ++x) {
    dot(x, rect.top());
    dot(x, rect.bottom());
  }
  // The corners were already taken by the horizontal loop, so the sides run from one below the top
  // to one above the bottom.
  for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
    dot(rect.left(), y);
    dot(rect.right(), y);
  }
  painter.save();
  // A pen of width 0 is cosmetic: it stays one device pixel wide under any scaling of the painter.
  painter.setPen(QPen(color, 0));
  painter.drawPoints(dots);
  painter.restore();
}

}  // namespace

void TDBGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  // After this shift both painting methods work in content coordinates, where x = 0 is the left
  // edge of the indicator column, so that column scrolls sideways with the rest. There is no
  // vertical shift: the vertical bar counts records, and the rows to draw come from the link.
  painter.translate(-horizontalScrollBar()->value(), 0);
  paintTitles(painter);
  paintRows(painter);
}

// The text of a cell, on the baseline of the cell's font whatever fonts stand in for some of
// its characters, so that Chinese and Latin text in one row line up.
void TDBGrid::paintCellText(QPainter& painter, const QRect& cell, const QFont& font,
                            const QString& text, Qt::Alignment alignment) {
  if (text.isEmpty()) return;
  const QFontMetrics metrics(font);
  const QRect inner = cell.adjusted(kCellMargin, 0, -kCellMargin, 0);
  int x = inner.left();
  // QRect::right() is the last pixel inside, hence the + 1. A cell at x = 12 with width 50 has its
  // inner right at 59; a text 20 wide starts at 60 - 20 = 40 and fills 40 to 59. Text wider than
  // the cell starts further left and loses its beginning to the clip. Alignments without
  // AlignRight start at the left margin.
  if (alignment & Qt::AlignRight) x = inner.right() + 1 - metrics.horizontalAdvance(text);
  painter.save();
  painter.setClipRect(cell);
  painter.setFont(font);
  // Drawing at a point places the baseline there, so the y position depends on the cell's font
  // alone.
  painter.drawText(QPoint(x, cell.top() + kCellMargin + metrics.ascent()), text);
  painter.restore();
}

// Keeps display texts between paints, keyed by the table's row number and the field, and asks the
// field only for a text it lacks. The link's change handlers must drop the texts, or old values
// would stay on screen. The result refers into the cache, so use it before the cache changes
// again.
const QString& TDBGrid::cellText(int row, const TField& field) {
  const std::pair<int, const TField*> key(row, &field);
  auto found = cellTexts_.constFind(key);
  if (found == cellTexts_.cend())
    found = cellTexts_.insert(key, toQString(field.displayTextAt(row)));
  return *found;
}

// Raised title cells, the corner cell over the indicator column first.
void TDBGrid::paintTitles(QPainter& painter) {
  const int height = titleHeight();
  const QPalette& palette = this->palette();
  const QColor lineColor = palette.color(QPalette::WindowText);
  int x = 0;
  auto titleCell = [&](int width, const QString& text) {
    const QRect cell(x, 0, width, height);
    qDrawShadePanel(&painter, cell, palette, /*sunken=*/false, 1, &palette.brush(QPalette::Button));
    painter.setPen(palette.color(QPalette::WindowText));
    paintCellText(painter, cell, titleFont_, text, Qt::AlignLeft);
    // The right line is one pixel taller than the cell, because the bottom line stops at the
    // cell's width and would leave the corner open.
    painter.fillRect(x + width, 0, kLineWidth, height + kLineWidth, lineColor);
    painter.fillRect(x, height, width, kLineWidth, lineColor);
    x += width + kLineWidth;
  };
  titleCell(kIndicatorWidth, QString());
  for (int i = 0; i < columns_.size(); ++i) {
    if (columns_[i].visible) titleCell(columns_[i].width, columnTitle(i));
  }
}

void TDBGrid::paintRows(QPainter& painter) {
  const TADOTable* table = openTable();
  const QPalette& palette = this->palette();
  const QColor lineColor = palette.color(QPalette::Button).darker(130);
  // One blank line is drawn even without an open table or without rows.
  const int lines = table ? qMax(1, link_->recordCount()) : 1;
  // -1 matches no line, so nothing is marked or highlighted without a table. With a table, a
  // negative active record counts as the first line.
  const int current = table ? qMax(0, link_->activeRecord()) : -1;
  const int height = rowHeight();
  const bool focused = ownsFocus();
  for (int line = 0; line < lines; ++line) {
    const int y = lineTop(line);
    const bool hasRow = table && line < link_->recordCount();
    const QRect indicator(0, y, kIndicatorWidth, height);
    qDrawShadePanel(&painter, indicator, palette, false, 1, &palette.brush(QPalette::Button));
    paintIndicator(painter, indicator, line == current);
    painter.fillRect(kIndicatorWidth, y, kLineWidth, height + kLineWidth, lineColor);
    painter.fillRect(0, y + height, kIndicatorWidth, kLineWidth, lineColor);
    int x = kIndicatorWidth + kLineWidth;
    for (int i = 0; i < columns_.size(); ++i) {
      const GridColumn& column = columns_[i];
      if (!column.visible) continue;
      const QRect cell(x, y, column.width, height);
      const bool highlighted = focused && line == current && i == currentColumn_;
      painter.fillRect(cell, palette.color(highlighted ? QPalette::Highlight : QPalette::Base));
      if (hasRow) {
        if (const TField* field = columnField(i)) {
          painter.setPen(palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
          paintCellText(painter, cell, font(), cellText(link_->firstRow() + line, *field),
                        field->alignment());
        }
      }
      if (highlighted) drawDottedRect(painter, cell, palette.color(QPalette::HighlightedText));
      painter.fillRect(x + column.width, y, kLineWidth, height + kLineWidth, lineColor);
      painter.fillRect(x, y + height, column.width, kLineWidth, lineColor);
      x += column.width + kLineWidth;
    }
  }
}

// The current row's mark: a triangle while browsing, an I-beam while editing, an asterisk
// while inserting.
void TDBGrid::paintIndicator(QPainter& painter, const QRect& cell, bool current) {
  const TADOTable* table = openTable();
  if (!current || !table) return;
  const QPoint centre = cell.center();
  painter.save();
  painter.setPen(Qt::black);
  painter.setBrush(Qt::black);
  // States other than Edit and Insert get the triangle. The marks are placed from the centre,
  // which is x = 5 in a strip 11 wide, so the triangle runs from x = 3 to x = 7.
  switch (table->state()) {
    case DataSetState::Edit:
      painter.drawLine(centre.x(), centre.y() - 4, centre.x(), centre.y() + 4);
      painter.drawLine(centre.x() - 2, centre.y() - 4, centre.x() + 2, centre.y() - 4);
      painter.drawLine(centre.x() - 2, centre.y() + 4, centre.x() + 2, centre.y() + 4);
      break;
    case DataSetState::Insert:
      painter.drawLine(centre.x(), centre.y() - 3, centre.x(), centre.y() + 3);
      painter.drawLine(centre.x() - 3, centre.y(), centre.x() + 3, centre.y());
      painter.drawLine(centre.x() - 2, centre.y() - 2, centre.x() + 2, centre.y() + 2);
      painter.drawLine(centre.x() - 2, centre.y() + 2, centre.x() + 2, centre.y() - 2);
      break;
    default: {
      const QPolygon arrow({QPoint(centre.x() - 2, centre.y() - 4),
                            QPoint(centre.x() + 2, centre.y()),
                            QPoint(centre.x() - 2, centre.y() + 4)});
      painter.drawPolygon(arrow);
      break;
    }
  }
  painter.restore();
}

}  // namespace userdesk::ui
