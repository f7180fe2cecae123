#include "window/qt/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace monitor {

BusyCursor::BusyCursor() {
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() {
  QGuiApplication::restoreOverrideCursor();
}

} // namespace monitor
