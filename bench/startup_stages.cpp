// Where the monitor's start-up goes, from the start of main to the end of its first paint: the
// stages as app/main.cpp runs them, and how long each widget's part of the first paint took.
// Prints one line of "name=milliseconds" fields and quits; run-benchmarks.sh runs it many times
// and make_table.py takes the medians.

#include "app/monitor_application.h"
#include "window/qt/unit1.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <map>
#include <string>

namespace {

QElapsedTimer clock_;
qint64 lastMark = 0;
std::map<std::string, double> stages;

void mark(const char *stage) {
  const qint64 now = clock_.nsecsElapsed();
  stages[stage] += static_cast<double>(now - lastMark) / 1e6;
  lastMark = now;
}

// Times every paint event by the widget it paints; ends the run once the first paint is done.
class StageApplication : public MonitorApplication {
public:
  using MonitorApplication::MonitorApplication;

  bool notify(QObject *receiver, QEvent *event) override {
    if (event->type() != QEvent::Paint)
      return MonitorApplication::notify(receiver, event);
    if (!painting_) {
      painting_ = true;
      mark("until the first paint");
      // Queued, so the paint that is starting completes first.
      QTimer::singleShot(0, this, [] {
        mark("first paint");
        QCoreApplication::quit();
      });
    }
    QElapsedTimer paint;
    paint.start();
    const bool handled = MonitorApplication::notify(receiver, event);
    paints_[receiver->objectName().toStdString()] +=
        static_cast<double>(paint.nsecsElapsed()) / 1e6;
    return handled;
  }

  const std::map<std::string, double> &paints() const { return paints_; }

private:
  bool painting_ = false;
  std::map<std::string, double> paints_;
};

} // namespace

int main(int argc, char *argv[]) {
  clock_.start();
  StageApplication application(argc, argv);
  mark("application");
  TForm1 mainWindow;
  Form1 = &mainWindow;
  mark("window built");
  mainWindow.show();
  mark("show");
  application.exec();
  Form1 = nullptr;

  for (const auto &[stage, ms] : stages)
    std::printf("%s=%.3f\t", stage.c_str(), ms);
  for (const auto &[widget, ms] : application.paints())
    std::printf("paint %s=%.3f\t", widget.c_str(), ms);
  std::printf("main=%.3f\n", static_cast<double>(lastMark) / 1e6);
  return 0;
}
