// SPDX-License-Identifier: MIT
#include "ui/controls/password_mask.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace userdesk::ui {
namespace {

// Answers the two password hints itself and passes every other hint on, so the rest of the edit
// keeps its usual look.
class PasswordCharacterStyle : public QProxyStyle {
 public:
  // Given no base style, QProxyStyle wraps Qt's default native style.
  explicit PasswordCharacterStyle(QChar character) : character_(character) {}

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

void maskWith(QLineEdit* edit, QChar character) {
  auto* style = new PasswordCharacterStyle(character);
  style->setParent(edit);  // the edit does not own the style it is given
  edit->setStyle(style);
  edit->setEchoMode(QLineEdit::Password);
}

// The echo mode makes the text readable again, and the null style puts the edit back on the
// application's style.
void unmask(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Normal);
  edit->setStyle(nullptr);
}

}  // namespace userdesk::ui
