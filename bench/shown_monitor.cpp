// The monitor's start-up as app/main.cpp does it, ending once the window has been shown.

#include "app/monitor_application.h"
#include "shown_signal.h"
#include "window/qt/unit1.h"

int main(int argc, char *argv[]) {
  MonitorApplication application(argc, argv);

  TForm1 mainWindow;
  Form1 = &mainWindow;
  reportWhenShown(mainWindow);
  mainWindow.show();
  const int status = application.exec();
  Form1 = nullptr;
  return status;
}
