#pragma once

#include <QApplication>

// The program's application object. An exception that escapes an event handler ends in the
// default error report, a message box with its text, and the program goes on; nothing unwinds
// into Qt's event loop.
class MonitorApplication : public QApplication {
public:
  MonitorApplication(int &argc, char **argv);

  bool notify(QObject *receiver, QEvent *event) override;
};
