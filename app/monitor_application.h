#pragma once

#include <QApplication>

// The program's application object. The connect command reports its own failures; any other
// exception that escapes an event handler ends here, as a last resort, in the same default
// error report, and the program goes on; nothing unwinds into Qt's event loop.
class MonitorApplication : public QApplication {
public:
  MonitorApplication(int &argc, char **argv);

  bool notify(QObject *receiver, QEvent *event) override;
};
