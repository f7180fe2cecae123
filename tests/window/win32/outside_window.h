#pragma once

#include "child_process.h"
#include "scratch_dir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace testsupport {

// The monitor started as a program of its own and driven only from outside, as a person or an
// accessibility tool would: its window found by caption, its controls by enumeration, the
// keyboard through SendInput, the focus through GetGUIThreadInfo.
class OutsideWindow {
public:
  // Starts the monitor (the build's, or `program`) and waits until its window is shown and in
  // the foreground.
  explicit OutsideWindow(const std::filesystem::path &program = QX40_MONITOR_PATH);

  HWND window() const { return window_; }
  // The window's controls in enumeration order: the direct children in tab order, each frame
  // followed by its columns.
  const std::vector<HWND> &controls() const { return controls_; }
  // The control that has the keyboard focus in the monitor.
  HWND focus() const;

  // Keys typed in turn, each pressed and released (with Shift held where asked).
  void press(WORD key, bool shift = false);
  void type(const std::wstring &text);
  // Waits until `done` holds; false when kLongWait passed first.
  static bool waitUntil(const std::function<bool()> &done);
  // Presses Tab and waits until the focus has moved, so that every key typed before it has
  // been handled by the monitor.
  void settleWithTab();

  // Stops the monitor by its process id.
  int stop();

private:
  ScratchDir output_;
  ChildProcess child_;
  HWND window_ = nullptr;
  DWORD thread_ = 0;
  std::vector<HWND> controls_;
};

std::wstring textOf(HWND control);
std::wstring classOf(HWND control);
// The control's place and size in the client area of its parent.
RECT placeInParent(HWND control);
// A picture of the X server's screen under `area` (screen coordinates), taken with ImageMagick's
// import, as the display shows it, and kept as `name` among the run's pictures.
class ScreenPicture {
public:
  ScreenPicture(const RECT &area, const std::string &name);
  ~ScreenPicture();
  ScreenPicture(const ScreenPicture &) = delete;
  ScreenPicture &operator=(const ScreenPicture &) = delete;

  // The width and height of the box around what differs from the colour at the corner of
  // `control`'s client area: its text.
  SIZE inkOf(HWND control) const;
  // How much brighter (-255 to 255) than the corner colour of `control`'s client area the rest
  // is on average, right of `fromX` in it: what differs from the corner only.
  double inkOverBackground(HWND control, int fromX) const;

private:
  RECT area_;
  void *bitmap_ = nullptr;
  ULONG_PTR gdiplus_ = 0;
};
// The same for `text` drawn on one line in the default face with a character height of
// `pixelHeight`, at `dpi`.
SIZE inkOfText(const std::wstring &text, int pixelHeight, UINT dpi);

// What a column shows of these lines: one row each, CR LF between them.
std::wstring columnText(const std::vector<std::string> &lines);

} // namespace testsupport
