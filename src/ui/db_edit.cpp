/*
 * Shows one field's text in a line edit that stays read-only unless the link is editing and allows
 * changes. showField refreshes the text and editingChanged the read-only state, both as overrides
 * for the link's control interface. The height is refitted on loading, on a font change and when
 * AutoSize is set. The border is painted over Qt's own drawing, in the margins the constructor
 * reserves.
 */
#include "ui/db_edit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QProxyStyle>

#include "data/field.h"
#include "ui/sunken_border.h"

namespace {

// Lets an edit mask its text with a character of our choosing.
class PasswordStyle : public QProxyStyle {
 public:
  explicit PasswordStyle(QChar character) : character_(character) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return character_.unicode();
    if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

 private:
  QChar character_;
};

}  // namespace

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  // Room for the sunken border, which paintEvent draws.
  const int border = userdesk::ui::kSunkenBorderWidth;
  setContentsMargins(border, border, border, border);
  setFocusPolicy(Qt::StrongFocus);
  // Read-only until editingChanged finds the link ready for changes.
  setReadOnly(true);
  setContextMenuPolicy(Qt::NoContextMenu);
}

void TDBEdit::editingChanged() {
  setReadOnly(!(link_.editing() && link_.canModify()));
}

void TDBEdit::setDataSource(userdesk::TDataSource* source) {
  link_.setDataSource(source);
}

void TDBEdit::setPasswordChar(const userdesk::Text& character) {
  passwordChar_ = character;
  const QString shown = userdesk::toQString(character);
  if (shown.isEmpty()) {
    setEchoMode(QLineEdit::Normal);
    setStyle(nullptr);
    return;
  }
  // Only the first character counts: "*#" masks with "*".
  auto* style = new PasswordStyle(shown.front());
  // setStyle takes no ownership, so the parent link makes the edit delete the style.
  style->setParent(this);
  setStyle(style);
  setEchoMode(QLineEdit::Password);
}

void TDBEdit::setAutoSize(bool on) {
  autoSize_ = on;
  adjustHeight();
}

void TDBEdit::loaded() {
  adjustHeight();
  showField();
}

void TDBEdit::showField() {
  const userdesk::TField* field = link_.field();
  setText(field ? userdesk::toQString(field->displayText()) : QString());
}

void TDBEdit::adjustHeight() {
  // A font height of 16 gives an edit 24 pixels high; the width is kept.
  if (autoSize_) resize(width(), QFontMetrics(font()).height() + 8);
}

void TDBEdit::paintEvent(QPaintEvent* event) {
  // The base class paints first, so that the border ends up on top.
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  userdesk::ui::drawSunkenBorder(painter, rect(), palette());
}

void TDBEdit::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) adjustHeight();
  QLineEdit::changeEvent(event);
}
