/*
 * Draws a push button that shows the picture of one navigator action. The constructor settles
 * everything that depends on the kind: hint, object name and both pictures, so painting only
 * chooses between finished pixmaps. Pressed and enabled state belong to QAbstractButton;
 * paintEvent reads them afresh at each repaint and stores nothing.
 */
#include "ui/nav_button.h"

#include <qdrawutil.h>
#include <QPainter>

namespace {

QString hintOf(userdesk::ui::NavigateButton kind) {
  using userdesk::ui::NavigateButton;
  switch (kind) {
    case NavigateButton::nbFirst:
      return QStringLiteral("First record");
    case NavigateButton::nbPrior:
      return QStringLiteral("Prior record");
    case NavigateButton::nbNext:
      return QStringLiteral("Next record");
    case NavigateButton::nbLast:
      return QStringLiteral("Last record");
    case NavigateButton::nbInsert:
      return QStringLiteral("Insert record");
    case NavigateButton::nbDelete:
      return QStringLiteral("Delete record");
    case NavigateButton::nbEdit:
      return QStringLiteral("Edit record");
    case NavigateButton::nbPost:
      return QStringLiteral("Post edit");
    case NavigateButton::nbCancel:
      return QStringLiteral("Cancel edit");
    case NavigateButton::nbRefresh:
      return QStringLiteral("Refresh data");
  }
  return QString();
}

QString nameOf(userdesk::ui::NavigateButton kind) {
  // Indexed by the enumerator's value, so the names must stand in the enum's order, and a new
  // enumerator needs its name here or the read runs past the end.
  static const char* const kNames[] = {"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                                       "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};
  return QString::fromLatin1(kNames[static_cast<int>(kind)]);
}

}  // namespace

TNavButton::TNavButton(userdesk::ui::NavigateButton kind, QWidget* parent)
    : QAbstractButton(parent),
      kind_(kind),
      hint_(hintOf(kind)),
      normal_(userdesk::ui::navigatorGlyph(kind, userdesk::ui::GlyphForm::Normal)),
      greyed_(userdesk::ui::navigatorGlyph(kind, userdesk::ui::GlyphForm::Greyed)) {
  setObjectName(nameOf(kind));
  setFocusPolicy(Qt::NoFocus);
}

TNavButton::~TNavButton() = default;

void TNavButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool sunken = isDown();
  qDrawWinButton(&painter, rect(), palette(), sunken, &palette().brush(QPalette::Button));
  const QPixmap& glyph = isEnabled() ? normal_ : greyed_;
  // Centred with whole pixels: a 16 pixel picture in a 25 pixel wide button starts at x = 9 / 2 =
  // 4, and at 5 while pressed.
  QPoint origin((width() - glyph.width()) / 2, (height() - glyph.height()) / 2);
  if (sunken) origin += QPoint(1, 1);
  painter.drawPixmap(origin, glyph);
}
