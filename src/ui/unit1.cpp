#include "ui/unit1.h"

#include "data/text_codec.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form1"));
  // Captions are stored in Unicode and shown in the locale's code page, as every text is.
  setWindowTitle(userdesk::toQString(userdesk::toText(u"Velmora+MySql 4.0+ADO+MyOleDb 測試"_qs)));
  move(193, 107);
  resize(396, 424);
}

TForm1::~TForm1() = default;
