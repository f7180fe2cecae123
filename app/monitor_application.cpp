#include "app/monitor_application.h"

#include <QMessageBox>
#include <exception>

namespace {

void showErrorReport(const QString &text) {
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), text);
}

} // namespace

MonitorApplication::MonitorApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool MonitorApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception &failure) {
    showErrorReport(QString::fromLocal8Bit(failure.what()));
  } catch (...) {
    showErrorReport(QStringLiteral("An unexpected error occurred."));
  }
  return false;
}
