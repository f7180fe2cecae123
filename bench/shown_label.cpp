// A second baseline for start-up: the bare program with one label, so the figures show what the
// toolkit's font set-up alone costs a window that draws any text.

#include "shown_signal.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);

  QWidget window;
  QLabel label(QStringLiteral("Digital Inputs"), &window);
  reportWhenShown(window);
  window.show();
  return application.exec();
}
