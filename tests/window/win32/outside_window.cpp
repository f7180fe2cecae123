#include "outside_window.h"

#include "current_environment.h"
#include "eventually.h"
#include "sim_process.h"
#include "waits.h"

// WIN32_LEAN_AND_MEAN leaves out the COM types that GDI+ names.
// clang-format off
#include <objidl.h>
#include <gdiplus.h>
// clang-format on

#include <algorithm>
#include <stdexcept>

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

OutsideWindow::OutsideWindow(const std::filesystem::path &program)
    : child_(program, {}, output_.path() / "out.txt", output_.path() / "err.txt") {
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
  return testsupport::eventually(done, kLongWait);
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

namespace {

// The box around the pixels in `width` x `height` that differ from the one at the corner.
template <typename Pixel> SIZE inkIn(int width, int height, Pixel pixel) {
  const auto background = pixel(0, 0);
  RECT ink{width, height, -1, -1};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (pixel(x, y) == background)
        continue;
      ink.left = std::min<LONG>(ink.left, x);
      ink.right = std::max<LONG>(ink.right, x);
      ink.top = std::min<LONG>(ink.top, y);
      ink.bottom = std::max<LONG>(ink.bottom, y);
    }
  }
  return ink.right < 0 ? SIZE{0, 0} : SIZE{ink.right - ink.left + 1, ink.bottom - ink.top + 1};
}

} // namespace

ScreenPicture::ScreenPicture(const RECT &area, const std::string &name) : area_(area) {
  // A Linux folder, for the Linux program; Wine's drive Z: is the Linux root.
  const std::string file = std::string(QX40_PICTURE_DIR) + "/" + name;
  std::wstring dosFile = L"Z:" + std::filesystem::path(file).wstring();
  std::replace(dosFile.begin(), dosFile.end(), L'/', L'\\');
  const std::string geometry = std::to_string(area.right - area.left) + "x" +
                               std::to_string(area.bottom - area.top) + "+" +
                               std::to_string(area.left) + "+" + std::to_string(area.top);
  std::filesystem::remove(dosFile);
  const ScratchDir scratch;
  // Wine neither gives the exit status of a Linux program it started nor waits for its end:
  // the picture is there once it decodes whole.
  runToEnd(QX40_IMPORT_PATH, {"-screen", "-window", "root", "-crop", geometry, "+repage", file},
           currentEnvironment(), "", scratch.path());
  const Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr);
  Gdiplus::GpBitmap *bitmap = nullptr;
  OutsideWindow::waitUntil([&] {
    return Gdiplus::DllExports::GdipCreateBitmapFromFile(dosFile.c_str(), &bitmap) == Gdiplus::Ok;
  });
  if (bitmap == nullptr)
    throw std::runtime_error("no picture of the screen in " + file);
  bitmap_ = bitmap;
}

ScreenPicture::~ScreenPicture() {
  Gdiplus::DllExports::GdipDisposeImage(static_cast<Gdiplus::GpBitmap *>(bitmap_));
  Gdiplus::GdiplusShutdown(gdiplus_);
}

SIZE ScreenPicture::inkOf(HWND control) const {
  RECT box{};
  GetClientRect(control, &box);
  MapWindowPoints(control, HWND_DESKTOP, reinterpret_cast<POINT *>(&box), 2);
  auto *bitmap = static_cast<Gdiplus::GpBitmap *>(bitmap_);
  return inkIn(box.right - box.left, box.bottom - box.top, [&](int x, int y) {
    Gdiplus::ARGB colour = 0;
    Gdiplus::DllExports::GdipBitmapGetPixel(bitmap, box.left - area_.left + x,
                                            box.top - area_.top + y, &colour);
    return colour;
  });
}

SIZE inkOfText(const std::wstring &text, int pixelHeight, UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
  LOGFONTW face = metrics.lfMessageFont;
  face.lfHeight = -pixelHeight;
  face.lfWidth = 0;
  const HFONT font = CreateFontIndirectW(&face);
  const HDC screen = GetDC(nullptr);
  const HDC dc = CreateCompatibleDC(screen);
  RECT box{0, 0, 8 * pixelHeight * static_cast<int>(text.size()), 3 * pixelHeight};
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, box.right, box.bottom);
  ReleaseDC(nullptr, screen);
  const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  const HGDIOBJ oldFont = SelectObject(dc, font);
  FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  const SIZE ink = inkIn(box.right, box.bottom, [&](int x, int y) { return GetPixel(dc, x, y); });
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  DeleteObject(font);
  return ink;
}

double ScreenPicture::inkOverBackground(HWND control, int fromX) const {
  RECT box{};
  GetClientRect(control, &box);
  MapWindowPoints(control, HWND_DESKTOP, reinterpret_cast<POINT *>(&box), 2);
  auto *bitmap = static_cast<Gdiplus::GpBitmap *>(bitmap_);
  const auto at = [&](int x, int y) {
    Gdiplus::ARGB colour = 0;
    Gdiplus::DllExports::GdipBitmapGetPixel(bitmap, box.left - area_.left + x,
                                            box.top - area_.top + y, &colour);
    return colour;
  };
  const auto brightness = [](Gdiplus::ARGB colour) {
    return (((colour >> 16) & 0xff) + ((colour >> 8) & 0xff) + (colour & 0xff)) / 3.0;
  };
  const Gdiplus::ARGB background = at(0, 0);
  double sum = 0;
  long count = 0;
  for (int y = 0; y < box.bottom - box.top; ++y) {
    for (int x = fromX; x < box.right - box.left; ++x) {
      const Gdiplus::ARGB colour = at(x, y);
      if (colour == background)
        continue;
      sum += brightness(colour);
      ++count;
    }
  }
  return count == 0 ? 0 : sum / static_cast<double>(count) - brightness(background);
}

std::wstring columnText(const std::vector<std::string> &lines) {
  std::wstring text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      text += L"\r\n";
    const std::string &line = lines[i];
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), size);
    text += wide;
  }
  return text;
}

} // namespace testsupport
