// SPDX-License-Identifier: MIT
// A plain line edit with nothing of its own: what an input method commits into an ordinary
// widget. Enter prints the text on standard output and ends the program.

#include <QApplication>
#include <QLineEdit>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLineEdit edit;
  edit.setWindowTitle(QStringLiteral("input method probe"));
  edit.resize(320, 32);
  QObject::connect(&edit, &QLineEdit::returnPressed, &app, [&] {
    std::printf("%s\n", edit.text().toUtf8().constData());
    std::fflush(stdout);
    app.quit();
  });
  edit.show();
  return app.exec();
}
