#include "app/monitor_application.h"

#include "window/qt/error_report.h"

#include <QThreadPool>

MonitorApplication::MonitorApplication(int &argc, char **argv) : QApplication(argc, argv) {
  // Start-up time: Qt's raster engine hands every fill taller than about a hundred lines to the
  // global thread pool, and starting and waking those threads costs more than filling a window
  // this small (docs/performance.md has the figure). One worker paints the same pixels.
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
