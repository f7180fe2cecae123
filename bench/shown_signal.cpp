/*
 * Watches a window through an event filter and, after its first paint, signals the descriptor and
 * ends the event loop.
 */
#include "shown_signal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <unistd.h>

namespace {

class FirstPaintWatcher : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // Queued, so the paint that is starting completes first.
      QTimer::singleShot(0, [] {
        // Without the variable no byte is written, but the program still quits.
        if (const char *fd = std::getenv("QX40_SHOWN_FD")) {
          const char shown = 1;
          [[maybe_unused]] const auto written = ::write(std::atoi(fd), &shown, 1);
        }
        QCoreApplication::quit();
      });
    }
    return QObject::eventFilter(watched, event);
  }

private:
  bool seen_ = false;
};

} // namespace

void reportWhenShown(QWidget &window) {
  // The window is the watcher's parent, so it deletes the watcher with itself.
  window.installEventFilter(new FirstPaintWatcher(&window));
}
