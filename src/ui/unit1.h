#pragma once

#include <QWidget>

// The main window. Its components are created and loaded by the constructor.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;
};

// The main window, set while it exists.
extern TForm1* Form1;
