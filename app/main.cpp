/*
 * Runs the main window under Qt's event loop.
 */
#include "app/monitor_application.h"
#include "window/qt/unit1.h"

int main(int argc, char *argv[]) {
  MonitorApplication application(argc, argv);

  TForm1 mainWindow;
  Form1 = &mainWindow;
  mainWindow.show();
  const int status = application.exec();
  // Cleared before mainWindow is destroyed, so it never dangles.
  Form1 = nullptr;
  return status;
}
