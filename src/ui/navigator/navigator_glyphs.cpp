// SPDX-License-Identifier: MIT
#include "ui/navigator/navigator_glyphs.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace userdesk::ui {

namespace {

// Side of the pixmap in pixels. The shapes below use fixed coordinates on this grid, so changing
// it alone would not scale them.
constexpr int kGlyphSize = 16;

QPolygonF triangle(QPointF a, QPointF b, QPointF c) {
  return QPolygonF({a, b, c});
}

// The shape of each picture on a 16 x 16 grid.
QPainterPath glyphShape(NavigateButton button) {
  QPainterPath path;
  switch (button) {
    case NavigateButton::nbFirst:
      path.addRect(3, 3, 2, 10);
      // The tip at x = 6 leaves a one pixel gap to the bar, which covers x = 3 to 5. nbLast is the
      // same picture mirrored about x = 8.
      path.addPolygon(triangle({11, 3}, {11, 13}, {6, 8}));
      break;
    case NavigateButton::nbPrior:
      path.addPolygon(triangle({10, 3}, {10, 13}, {5, 8}));
      break;
    case NavigateButton::nbNext:
      path.addPolygon(triangle({6, 3}, {6, 13}, {11, 8}));
      break;
    case NavigateButton::nbLast:
      path.addPolygon(triangle({5, 3}, {5, 13}, {10, 8}));
      path.addRect(11, 3, 2, 10);
      break;
    case NavigateButton::nbInsert:
      // The two bars overlap in the square from 7 to 9; the winding fill set at the end keeps that
      // square filled.
      path.addRect(7, 3, 2, 10);
      path.addRect(3, 7, 10, 2);
      break;
    case NavigateButton::nbDelete:
      path.addRect(3, 7, 10, 2);
      break;
    case NavigateButton::nbEdit:
      path.addPolygon(triangle({3, 11}, {13, 11}, {8, 5}));
      break;
    case NavigateButton::nbPost:
      path.moveTo(2, 8);
      path.lineTo(4, 6);
      path.lineTo(7, 9);
      path.lineTo(12, 3);
      path.lineTo(14, 5);
      path.lineTo(7, 13);
      path.closeSubpath();
      break;
    case NavigateButton::nbCancel: {
      QPainterPath bar;
      // Centred on the origin, so that each rotation turns the bar about its own middle; the
      // transforms rotate a point first and then move it to the grid's centre (8, 8).
      bar.addRect(-1, -6, 2, 12);
      QTransform left;
      left.translate(8, 8);
      left.rotate(45);
      QTransform right;
      right.translate(8, 8);
      right.rotate(-45);
      path.addPath(left.map(bar));
      path = path.united(right.map(bar));
      break;
    }
    case NavigateButton::nbRefresh: {
      // Three quarters of a ring with an arrow head at its open end.
      QPainterPath ring;
      // Starts at the top of the circle, (8, 3). The positive sweep of 270 degrees runs
      // counterclockwise to (13, 8), leaving the upper right quarter open.
      ring.arcMoveTo(3, 3, 10, 10, 90);
      ring.arcTo(3, 3, 10, 10, 90, 270);
      QPainterPathStroker stroker;
      stroker.setWidth(2);
      path = stroker.createStroke(ring);
      path.addPolygon(triangle({8, 0.5}, {8, 6.5}, {11.5, 3.5}));
      break;
    }
  }
  // Set after the switch because nbCancel and nbRefresh replace the whole path, fill rule
  // included. Under the default odd-even rule, overlapping parts would cut holes.
  path.setFillRule(Qt::WindingFill);
  return path;
}

// Each picture in one colour, its own or greyed; a greyed picture is embossed: its light
// copy one pixel down and right, under its shadow.
void paintShape(QPainter& painter, const QPainterPath& shape, NavigateButton button,
                GlyphForm form) {
  const QPalette palette = QApplication::palette();
  if (form == GlyphForm::Greyed) {
    // The light copy goes first so that the shadow covers it except for a rim at the lower right.
    painter.fillPath(shape.translated(1, 1), palette.color(QPalette::Light));
    painter.fillPath(shape, palette.color(QPalette::Dark));
    return;
  }
  QColor color = Qt::black;
  if (button == NavigateButton::nbPost) color = QColor(0, 128, 0);
  if (button == NavigateButton::nbCancel) color = QColor(128, 0, 0);
  if (button == NavigateButton::nbRefresh) color = QColor(0, 0, 128);
  painter.fillPath(shape, color);
}

}  // namespace

QPixmap navigatorGlyph(NavigateButton button, GlyphForm form) {
  QPixmap pixmap(kGlyphSize, kGlyphSize);
  // A new pixmap's content is undefined; clearing it lets the button's face show around the shape.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // Smooths the pictures with slanted strokes or curves; the others are drawn with hard pixel
  // edges.
  painter.setRenderHint(QPainter::Antialiasing, button == NavigateButton::nbRefresh ||
                                                    button == NavigateButton::nbCancel ||
                                                    button == NavigateButton::nbPost);
  paintShape(painter, glyphShape(button), button, form);
  return pixmap;
}

}  // namespace userdesk::ui
