#pragma once

namespace monitor {

// Where a window's outer edge goes on one axis so that its client area of `clientLength` stands
// in the middle of the desktop (the span of all monitors) on that axis. The frame then extends
// right and down from there; the half rounds toward zero, also for a desktop smaller than the
// window.
constexpr int centredStart(int desktopStart, int desktopLength, int clientLength) {
  return desktopStart + (desktopLength - clientLength) / 2;
}

} // namespace monitor
