#include "window/qt/window_placement.h"

namespace monitor {

QPoint centredTopLeft(const QRect &desktop, const QSize &clientSize) {
  // Integer division truncates toward zero, also for a desktop smaller than the window.
  return {desktop.left() + (desktop.width() - clientSize.width()) / 2,
          desktop.top() + (desktop.height() - clientSize.height()) / 2};
}

} // namespace monitor
