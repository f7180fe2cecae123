#pragma once

#include "child_process.h"
#include "scratch_dir.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The monitor started as a program of its own and driven only from outside, as a person or an
// accessibility tool would: its window found by caption, its controls by enumeration, the
// keyboard through SendInput, the focus through GetGUIThreadInfo.
class OutsideWindow {
public:
  // Starts the monitor and waits until its window is shown and in the foreground.
  OutsideWindow();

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
// The character height of the font a control draws with, in pixels.
std::optional<int> fontPixelHeight(HWND control);

// What a column shows of these lines: one row each, CR LF between them.
std::wstring columnText(const std::vector<std::string> &lines);

} // namespace testsupport
