#include "window/qt/error_report.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace monitor {

void reportCurrentException() {
  QString text;
  try {
    throw;
  } catch (const std::exception &failure) {
    text = QString::fromUtf8(failure.what());
  } catch (...) {
    text = QStringLiteral("An unexpected error occurred.");
  }
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), text);
}

} // namespace monitor
