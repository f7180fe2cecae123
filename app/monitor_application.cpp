#include "app/monitor_application.h"

#include "window/error_report.h"

#include <QThreadPool>

MonitorApplication::MonitorApplication(int &argc, char **argv) : QApplication(argc, argv) {
  // Qt's raster engine hands every fill taller than about a hundred lines to the global thread
  // pool, and starting and waking those threads costs more than filling a window this small:
  // 1.5 ms of the first paint. One worker paints the same pixels.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
}

bool MonitorApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    monitor::reportCurrentException();
  }
  return false;
}
