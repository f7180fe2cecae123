#include "window/qt/window_placement.h"

#include "window/centring.h"

namespace monitor {

QPoint centredTopLeft(const QRect &desktop, const QSize &clientSize) {
  return {centredStart(desktop.left(), desktop.width(), clientSize.width()),
          centredStart(desktop.top(), desktop.height(), clientSize.height())};
}

} // namespace monitor
