// The baseline for start-up: a bare Qt program that shows an empty widget.

#include "shown_signal.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);

  QWidget window;
  reportWhenShown(window);
  window.show();
  return application.exec();
}
