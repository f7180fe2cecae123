#include "window/win32/unit1.h"

#include "window/centring.h"
#include "window/module_settings.h"
#include "window/win32/error_report.h"
#include "window/win32/resource_ids.h"
#include "window/win32/utf16_text.h"

#include <commctrl.h>
#include <cstdint>
#include <utility>

TForm1 *Form1 = nullptr;

namespace {

constexpr wchar_t kWindowClass[] = L"Qx40MonitorForm";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
constexpr int kClientWidth = 487;
constexpr int kClientHeight = 535;
constexpr int kCaptionPixelHeight = 13;
// Not IDOK: Enter outside the button sends IDOK, which must start nothing.
constexpr int kConnectButtonId = 100;
// A frame's children stand in its client area: inside its 2-pixel border and below its caption.
constexpr int kFrameInsetLeft = 2;
constexpr int kFrameInsetTop = 18;

enum class Font { message, caption };

struct ControlSpec {
  HWND TForm1::*control;
  HWND TForm1::*frame; // null for a direct child of the window
  const wchar_t *windowClass;
  DWORD style;
  DWORD exStyle;
  int left, top, width, height;
  Font font = Font::message;
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kColumn = kChild | WS_TABSTOP | ES_MULTILINE | ES_READONLY;
constexpr DWORD kBox = kChild | WS_TABSTOP | ES_CENTER | ES_AUTOHSCROLL;
constexpr DWORD kFrame = kChild | BS_GROUPBOX;
constexpr DWORD kLabel = kChild | SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX;

// Creation order is the tab order: the button, the frames with their columns left to right, the
// three boxes; then what takes no focus.
const ControlSpec kControls[] = {
    {&TForm1::connectButton, nullptr, WC_BUTTONW, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 255, 258,
     224, 43},
    {&TForm1::diGroupBox, nullptr, WC_BUTTONW, kFrame, WS_EX_CONTROLPARENT, 8, 8, 224, 305},
    {&TForm1::Memo1, &TForm1::diGroupBox, WC_EDITW, kColumn | ES_RIGHT, WS_EX_CLIENTEDGE, 8, 0, 24,
     283},
    {&TForm1::diNameMemo, &TForm1::diGroupBox, WC_EDITW, kColumn | ES_CENTER, WS_EX_CLIENTEDGE, 32,
     0, 80, 283},
    {&TForm1::diValueMemo, &TForm1::diGroupBox, WC_EDITW, kColumn | ES_CENTER, WS_EX_CLIENTEDGE,
     112, 0, 48, 283},
    {&TForm1::diCountMemo, &TForm1::diGroupBox, WC_EDITW, kColumn | ES_CENTER, WS_EX_CLIENTEDGE,
     160, 0, 56, 283},
    {&TForm1::aiGroupBox, nullptr, WC_BUTTONW, kFrame, WS_EX_CONTROLPARENT, 8, 312, 240, 192},
    {&TForm1::Memo5, &TForm1::aiGroupBox, WC_EDITW, kColumn | ES_RIGHT, WS_EX_CLIENTEDGE, 8, 0, 24,
     163},
    {&TForm1::aiNameMemo, &TForm1::aiGroupBox, WC_EDITW, kColumn | ES_CENTER, WS_EX_CLIENTEDGE, 32,
     0, 80, 163},
    {&TForm1::aiValueMemo, &TForm1::aiGroupBox, WC_EDITW, kColumn | ES_CENTER, WS_EX_CLIENTEDGE,
     112, 0, 48, 163},
    {&TForm1::aiCountMemo, &TForm1::aiGroupBox, WC_EDITW, kColumn | ES_CENTER, WS_EX_CLIENTEDGE,
     160, 0, 72, 163},
    {&TForm1::tiGroupBox, nullptr, WC_BUTTONW, kFrame, WS_EX_CONTROLPARENT, 255, 312, 224, 192},
    {&TForm1::Memo9, &TForm1::tiGroupBox, WC_EDITW, kColumn | ES_RIGHT, WS_EX_CLIENTEDGE, 31, 0, 24,
     163},
    {&TForm1::tiNameMemo, &TForm1::tiGroupBox, WC_EDITW, kColumn | ES_CENTER, WS_EX_CLIENTEDGE, 55,
     0, 80, 163},
    {&TForm1::tiValueMemo, &TForm1::tiGroupBox, WC_EDITW, kColumn | ES_CENTER, WS_EX_CLIENTEDGE,
     135, 0, 48, 163},
    {&TForm1::ipTextBox, nullptr, WC_EDITW, kBox, WS_EX_CLIENTEDGE, 312, 176, 167, 23},
    {&TForm1::portTextBox, nullptr, WC_EDITW, kBox, WS_EX_CLIENTEDGE, 312, 205, 167, 23},
    {&TForm1::passwordTextBox, nullptr, WC_EDITW, kBox | ES_PASSWORD, WS_EX_CLIENTEDGE, 312, 233,
     167, 23},
    {&TForm1::Label2, nullptr, WC_STATICW, kLabel, 0, 295, 176, 16, 24, Font::caption},
    {&TForm1::Label3, nullptr, WC_STATICW, kLabel, 0, 279, 200, 32, 24, Font::caption},
    {&TForm1::Label4, nullptr, WC_STATICW, kLabel, 0, 255, 233, 56, 23, Font::caption},
    {&TForm1::Image1, nullptr, WC_STATICW, kChild | SS_OWNERDRAW, 0, 255, 8, 224, 48},
    // Drawn by the window: one line, centred, cut off at both ends when it is too wide.
    {&TForm1::statusLabel, nullptr, WC_STATICW, kChild | SS_OWNERDRAW | SS_NOPREFIX, 0, 11, 508,
     453, 15},
};

const std::pair<HWND TForm1::*, const wchar_t *> kStartTexts[] = {
    {&TForm1::connectButton, L"Connect"},
    {&TForm1::diGroupBox, L"Digital Inputs"},
    {&TForm1::aiGroupBox, L"Analog Inputs"},
    {&TForm1::tiGroupBox, L"Temperature Inputs, \u00b0C"},
    {&TForm1::portTextBox, L"9696"},
    {&TForm1::Label2, L"IP"},
    {&TForm1::Label3, L"Port"},
    {&TForm1::Label4, L"Password"},
    {&TForm1::statusLabel, L"Press Connect Button to Get Values."},
};

int scaled(int pixels, UINT dpi) {
  return MulDiv(pixels, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// A column is read-only but still a focus stop, and a Tab or Enter typed in it is the window's:
// Tab moves on, Enter starts nothing.
LRESULT CALLBACK columnKeys(HWND column, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR) {
  const LRESULT result = DefSubclassProc(column, message, wParam, lParam);
  if (message == WM_GETDLGCODE)
    return result & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
  return result;
}

void registerWindowClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpszClassName = kWindowClass;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.hIcon = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(QX40_ICON), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(QX40_ICON),
                                                      IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.lpfnWndProc = procedure;
  RegisterClassExW(&windowClass);
}

struct Place {
  int left, top, width, height;
};

// Where a control goes at `dpi`, in its parent's client area.
Place placeOf(const ControlSpec &spec, UINT dpi) {
  const int insetLeft = spec.frame == nullptr ? 0 : kFrameInsetLeft;
  const int insetTop = spec.frame == nullptr ? 0 : kFrameInsetTop;
  return {scaled(spec.left + insetLeft, dpi), scaled(spec.top + insetTop, dpi),
          scaled(spec.width, dpi), scaled(spec.height, dpi)};
}

const wchar_t *startTextOf(HWND TForm1::*control) {
  for (const auto &[owner, text] : kStartTexts)
    if (owner == control)
      return text;
  return L"";
}

// Where the ink of `text` drawn from x = 0 in `font` ends, in pixels: what a label cuts.
int inkRightEdge(HDC screen, HFONT font, const wchar_t *text) {
  const int length = static_cast<int>(wcslen(text));
  const HDC dc = CreateCompatibleDC(screen);
  const HGDIOBJ oldFont = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text, length, &size);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format.bmiHeader.biWidth = size.cx + 8;
  format.bmiHeader.biHeight = -(size.cy + 2); // top-down
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  const HBITMAP canvas = CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ oldCanvas = SelectObject(dc, canvas);
  RECT box{0, 0, size.cx + 8, size.cy + 2};
  FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text, length, &box, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  GdiFlush();
  int edge = 0;
  const auto *pixels = static_cast<const std::uint32_t *>(bits);
  for (int y = 0; y < box.bottom; ++y)
    for (int x = edge; x < box.right; ++x)
      if ((pixels[y * box.right + x] & 0xFFFFFF) != 0xFFFFFF)
        edge = x + 1;
  SelectObject(dc, oldCanvas);
  SelectObject(dc, oldFont);
  DeleteObject(canvas);
  DeleteDC(dc);
  return edge;
}

// A caption's font: `face` as it is where the caption's ink fits its `width`, else narrowed just
// enough (as "Password" needs at 144 DPI), so that it is not cut.
HFONT captionFontFor(LOGFONTW face, const wchar_t *text, int width) {
  HFONT font = CreateFontIndirectW(&face);
  const HDC screen = GetDC(nullptr);
  for (int narrowing = 0; narrowing < 8 && inkRightEdge(screen, font, text) > width; ++narrowing) {
    TEXTMETRICW metrics{};
    const HGDIOBJ before = SelectObject(screen, font);
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, before);
    face.lfWidth = (face.lfWidth == 0 ? metrics.tmAveCharWidth : face.lfWidth) - 1;
    DeleteObject(font);
    font = CreateFontIndirectW(&face);
  }
  ReleaseDC(nullptr, screen);
  return font;
}

RECT frameFor(UINT dpi) {
  RECT frame{0, 0, scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)};
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, dpi);
  return frame;
}

} // namespace

TForm1::TForm1() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  registerWindowClass(instance, &windowProcedure);
  dpi_ = GetDpiForSystem();
  makeFonts(dpi_);
  const RECT frame = frameFor(dpi_);
  // Centred by the client area on the whole desktop, the frame extending right and down.
  const int left =
      monitor::centredStart(GetSystemMetrics(SM_XVIRTUALSCREEN),
                            GetSystemMetrics(SM_CXVIRTUALSCREEN), scaled(kClientWidth, dpi_));
  const int top =
      monitor::centredStart(GetSystemMetrics(SM_YVIRTUALSCREEN),
                            GetSystemMetrics(SM_CYVIRTUALSCREEN), scaled(kClientHeight, dpi_));
  window_ = CreateWindowExW(kWindowExStyle, kWindowClass, L"Orvane QX-40 HTTP", kWindowStyle, left,
                            top, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                            nullptr, instance, nullptr);
  // Until here the window procedure leaves every message to the system.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Start-up time: every control is made in its place with its font, rather than placed after.
  createControls();
  // The monitor the window landed on may have a DPI of its own.
  if (const UINT dpi = GetDpiForWindow(window_); dpi != dpi_)
    applyLayout(dpi);
  FormCreate(window_);
}

TForm1::~TForm1() {
  if (IsWindow(window_))
    DestroyWindow(window_);
  DeleteObject(font_);
  for (const HFONT font : captionFonts_)
    DeleteObject(font);
}

void TForm1::show(int how) {
  ShowWindow(window_, how);
  UpdateWindow(window_);
  focus_ = connectButton;
  SetFocus(connectButton);
}

void TForm1::createControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const ControlSpec &spec : kControls) {
    const HWND parent = spec.frame == nullptr ? window_ : this->*spec.frame;
    const Place place = placeOf(spec, dpi_);
    this->*spec.control =
        CreateWindowExW(spec.exStyle, spec.windowClass, L"", spec.style, place.left, place.top,
                        place.width, place.height, parent, nullptr, instance, nullptr);
    SendMessageW(this->*spec.control, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf(spec.control)),
                 FALSE);
    if (spec.frame != nullptr) // a column
      SetWindowSubclass(this->*spec.control, &columnKeys, 0, 0);
  }
  SetWindowLongPtrW(connectButton, GWLP_ID, kConnectButtonId);
  for (const auto &[control, text] : kStartTexts)
    SetWindowTextW(this->*control, text);
  // The address and password boxes start with the build-time settings QX40_MODULE_ADDRESS and
  // QX40_MODULE_PASSWORD.
  SetWindowTextW(ipTextBox, monitor::utf16FromUtf8(monitor::kModuleAddress).c_str());
  SetWindowTextW(passwordTextBox, monitor::utf16FromUtf8(monitor::kModulePassword).c_str());
  SendMessageW(passwordTextBox, EM_SETPASSWORDCHAR, L'*', 0);

  const std::pair<HWND, int> numbers[] = {{Memo1, 16}, {Memo5, 8}, {Memo9, 8}};
  for (const auto &[column, count] : numbers)
    SetWindowTextW(column, monitor::columnText(monitor::numberColumnLines(count)).c_str());
  showColumns(monitor::startColumns());
}

void TForm1::makeFonts(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
  LOGFONTW caption = metrics.lfMessageFont;
  // A negative height is the character height: 13 pixels at 96 DPI in the default face, scaled
  // and rounded down (19 at 144 DPI).
  caption.lfHeight = -static_cast<LONG>(kCaptionPixelHeight * dpi / USER_DEFAULT_SCREEN_DPI);
  caption.lfWidth = 0;
  font_ = CreateFontIndirectW(&metrics.lfMessageFont);
  std::size_t next = 0;
  for (const ControlSpec &spec : kControls)
    if (spec.font == Font::caption)
      captionFonts_.at(next++) =
          captionFontFor(caption, startTextOf(spec.control), scaled(spec.width, dpi));
}

void TForm1::applyLayout(UINT dpi) {
  dpi_ = dpi;
  const HFONT oldFont = font_;
  const auto oldCaptionFonts = captionFonts_;
  makeFonts(dpi);
  for (const ControlSpec &spec : kControls) {
    const Place place = placeOf(spec, dpi);
    SetWindowPos(this->*spec.control, nullptr, place.left, place.top, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(this->*spec.control, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf(spec.control)),
                 FALSE);
  }
  const RECT frame = frameFor(dpi);
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  InvalidateRect(window_, nullptr, TRUE);
  DeleteObject(oldFont);
  for (const HFONT font : oldCaptionFonts)
    DeleteObject(font);
}

HFONT TForm1::fontOf(HWND TForm1::*control) const {
  std::size_t next = 0;
  for (const ControlSpec &spec : kControls) {
    if (spec.font != Font::caption)
      continue;
    if (spec.control == control)
      return captionFonts_.at(next);
    ++next;
  }
  return font_;
}

void TForm1::FormCreate(HWND /*Sender*/) {}

void TForm1::connectButtonClick(HWND /*Sender*/) {
  connect();
}

void TForm1::connect() {
  monitor::runConnect(*this);
}

void TForm1::getValues() {
  monitor::showReadings(*this);
}

std::string TForm1::boxText(monitor::Box box) const {
  HWND control = passwordTextBox;
  if (box == monitor::Box::address)
    control = ipTextBox;
  else if (box == monitor::Box::port)
    control = portTextBox;
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return monitor::utf8FromUtf16(text);
}

void TForm1::showCaption(std::string_view caption) {
  SetWindowTextW(connectButton, monitor::utf16FromUtf8(caption).c_str());
}

void TForm1::showStatus(std::string_view status) {
  SetWindowTextW(statusLabel, monitor::utf16FromUtf8(status).c_str());
  InvalidateRect(statusLabel, nullptr, TRUE);
}

void TForm1::showColumns(const readings::ReadingColumns &columns) {
  const std::pair<HWND, const std::vector<std::string> &> targets[] = {
      {diNameMemo, columns.diName},   {diValueMemo, columns.diValue},
      {diCountMemo, columns.diCount}, {aiNameMemo, columns.aiName},
      {aiValueMemo, columns.aiValue}, {aiCountMemo, columns.aiMeasure},
      {tiNameMemo, columns.tiName},   {tiValueMemo, columns.tiValue}};
  for (const auto &[column, lines] : targets)
    SetWindowTextW(column, monitor::columnText(lines).c_str());
}

void TForm1::showBusy(bool busy) {
  // The exchange blocks the message loop, so nothing sets the cursor back before it ends.
  if (busy)
    cursorBeforeBusy_ = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  else
    SetCursor(cursorBeforeBusy_);
}

void TForm1::buttonPressed() {
  // An unexpected failure of the command, after the command has released what it made, ends
  // here in the default error report.
  try {
    connectButtonClick(connectButton);
  } catch (...) {
    monitor::reportCurrentException(window_);
  }
}

void TForm1::drawItem(const DRAWITEMSTRUCT &item) {
  if (item.hwndItem == Image1) {
    logo_.draw(item.hDC, item.rcItem, dpi_);
    return;
  }
  RECT box = item.rcItem;
  FillRect(item.hDC, &box, GetSysColorBrush(COLOR_BTNFACE));
  const int length = GetWindowTextLengthW(item.hwndItem);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(item.hwndItem, text.data(), static_cast<int>(text.size()))));
  const HGDIOBJ oldFont = SelectObject(item.hDC, font_);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
  // Centred on one line and clipped to the box: a text too wide loses both ends.
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &box,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(item.hDC, oldFont);
}

LRESULT TForm1::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_COMMAND:
    // The button's own click, or Enter while it has the focus (sent as IDOK, since the window
    // has no default button); every other Enter and every Esc start nothing.
    if ((reinterpret_cast<HWND>(lParam) == connectButton && HIWORD(wParam) == BN_CLICKED) ||
        (LOWORD(wParam) == IDOK && lParam == 0 && GetFocus() == connectButton))
      buttonPressed();
    return 0;
  case WM_DRAWITEM:
    drawItem(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
    return TRUE;
  case WM_ACTIVATE:
    if (LOWORD(wParam) == WA_INACTIVE) {
      if (const HWND focus = GetFocus(); focus != nullptr && IsChild(window_, focus))
        focus_ = focus;
    } else if (focus_ != nullptr) {
      SetFocus(focus_);
    }
    return 0;
  case WM_DPICHANGED: {
    const auto *suggested = reinterpret_cast<const RECT *>(lParam);
    SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    applyLayout(HIWORD(wParam));
    return 0;
  }
  case WM_SYSCOLORCHANGE:
  case WM_THEMECHANGED:
  case WM_SETTINGCHANGE:
    // A dark or high-contrast face colour wants the logo with light lettering.
    InvalidateRect(Image1, nullptr, TRUE);
    break;
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  default:
    break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK TForm1::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *form = reinterpret_cast<TForm1 *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr || form->window_ != window)
    return DefWindowProcW(window, message, wParam, lParam);
  // Nothing may unwind through the system's message dispatch: a failure ends in the report.
  try {
    return form->handle(message, wParam, lParam);
  } catch (...) {
    monitor::reportCurrentException(window);
  }
  return 0;
}
