#include "app/monitor_application.h"

#include "window/error_report.h"

MonitorApplication::MonitorApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool MonitorApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    monitor::reportCurrentException();
  }
  return false;
}
