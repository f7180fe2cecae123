#include "outside_window.h"

#include "waits.h"

#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

constexpr wchar_t kCaption[] = L"Orvane QX-40 HTTP";

struct Search {
  DWORD process;
  HWND found = nullptr;
};

BOOL CALLBACK findWindow(HWND window, LPARAM parameter) {
  auto &search = *reinterpret_cast<Search *>(parameter);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search.process && IsWindowVisible(window) && textOf(window) == kCaption) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK collect(HWND control, LPARAM parameter) {
  reinterpret_cast<std::vector<HWND> *>(parameter)->push_back(control);
  return TRUE;
}

INPUT keyInput(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

} // namespace

OutsideWindow::OutsideWindow()
    : child_(QX40_MONITOR_PATH, {}, output_.path() / "out.txt", output_.path() / "err.txt") {
  Search search{static_cast<DWORD>(child_.pid())};
  if (!waitUntil([&] {
        EnumWindows(&findWindow, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      }))
    throw std::runtime_error("the monitor's window did not show");
  window_ = search.found;
  thread_ = GetWindowThreadProcessId(window_, nullptr);
  EnumChildWindows(window_, &collect, reinterpret_cast<LPARAM>(&controls_));
  SetForegroundWindow(window_);
  if (!waitUntil([&] { return GetForegroundWindow() == window_ && focus() != nullptr; }))
    throw std::runtime_error("the monitor's window did not come to the foreground");
}

HWND OutsideWindow::focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread_, &info) ? info.hwndFocus : nullptr;
}

void OutsideWindow::press(WORD key, bool shift) {
  std::vector<INPUT> inputs;
  if (shift)
    inputs.push_back(keyInput(VK_SHIFT, false));
  inputs.push_back(keyInput(key, false));
  inputs.push_back(keyInput(key, true));
  if (shift)
    inputs.push_back(keyInput(VK_SHIFT, true));
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void OutsideWindow::type(const std::wstring &text) {
  std::vector<INPUT> inputs;
  for (const wchar_t character : text) {
    for (const bool up : {false, true}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wScan = character;
      input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
      inputs.push_back(input);
    }
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool OutsideWindow::waitUntil(const std::function<bool()> &done) {
  const auto until = std::chrono::steady_clock::now() + kLongWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void OutsideWindow::settleWithTab() {
  const HWND before = focus();
  press(VK_TAB);
  waitUntil([&] { return focus() != before; });
}

int OutsideWindow::stop() {
  return child_.stop(kProcessWait);
}

std::wstring textOf(HWND control) {
  wchar_t text[4096] = L"";
  DWORD_PTR length = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 20000, &length);
  return {text, static_cast<std::size_t>(length)};
}

std::wstring classOf(HWND control) {
  wchar_t name[64] = L"";
  const int length = GetClassNameW(control, name, static_cast<int>(std::size(name)));
  return {name, static_cast<std::size_t>(length)};
}

RECT placeInParent(HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT *>(&place), 2);
  return place;
}

std::optional<int> fontPixelHeight(HWND control) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW description{};
  if (font == nullptr || GetObjectW(font, sizeof description, &description) == 0)
    return std::nullopt;
  return description.lfHeight < 0 ? -description.lfHeight : description.lfHeight;
}

std::wstring columnText(const std::vector<std::string> &lines) {
  std::wstring text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      text += L"\r\n";
    const std::string &line = lines[i];
    const int size = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                         nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), size);
    text += wide;
  }
  return text;
}

} // namespace testsupport
