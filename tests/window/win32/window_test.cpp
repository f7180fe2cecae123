// The Windows monitor driven from outside, under Wine on a real X server: its layout at 96 and
// 192 DPI, its keys, and what one Connect shows against the simulator and scripted replies.
#include "connection_error.h"
#include "outside_window.h"
#include "refusing_port.h"
#include "scripted_server.h"
#include "sim_process.h"
#include "waits.h"
#include "window/connect_command.h"
#include "window/module_settings.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <windows.h>

namespace {

using testsupport::OutsideWindow;
using testsupport::textOf;

constexpr wchar_t kStartStatus[] = L"Press Connect Button to Get Values.";

// Positions of the controls in OutsideWindow::controls().
enum Control {
  connectButton,
  diGroupBox,
  Memo1,
  diNameMemo,
  diValueMemo,
  diCountMemo,
  aiGroupBox,
  Memo5,
  aiNameMemo,
  aiValueMemo,
  aiCountMemo,
  tiGroupBox,
  Memo9,
  tiNameMemo,
  tiValueMemo,
  ipTextBox,
  portTextBox,
  passwordTextBox,
  Label2,
  Label3,
  Label4,
  Image1,
  statusLabel,
  controlCount
};

struct Expected {
  Control control;
  const wchar_t *windowClass;
  int left, top, width, height; // at 96 DPI in the parent's client area
  DWORD styleOn;
  DWORD styleOff;
};

constexpr DWORD kColumn = WS_TABSTOP | ES_MULTILINE | ES_READONLY;
constexpr DWORD kScrollBars = WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL | ES_AUTOVSCROLL;
constexpr DWORD kBox = WS_TABSTOP | ES_CENTER;

// A frame's columns stand in its client area: 2 pixels in and 18 down from its outer corner.
const Expected kLayout[] = {
    {connectButton, L"Button", 255, 258, 224, 43, WS_TABSTOP, BS_DEFPUSHBUTTON},
    {diGroupBox, L"Button", 8, 8, 224, 305, BS_GROUPBOX, WS_TABSTOP},
    {Memo1, L"Edit", 10, 18, 24, 283, kColumn | ES_RIGHT, kScrollBars},
    {diNameMemo, L"Edit", 34, 18, 80, 283, kColumn | ES_CENTER, kScrollBars},
    {diValueMemo, L"Edit", 114, 18, 48, 283, kColumn | ES_CENTER, kScrollBars},
    {diCountMemo, L"Edit", 162, 18, 56, 283, kColumn | ES_CENTER, kScrollBars},
    {aiGroupBox, L"Button", 8, 312, 240, 192, BS_GROUPBOX, WS_TABSTOP},
    {Memo5, L"Edit", 10, 18, 24, 163, kColumn | ES_RIGHT, kScrollBars},
    {aiNameMemo, L"Edit", 34, 18, 80, 163, kColumn | ES_CENTER, kScrollBars},
    {aiValueMemo, L"Edit", 114, 18, 48, 163, kColumn | ES_CENTER, kScrollBars},
    {aiCountMemo, L"Edit", 162, 18, 72, 163, kColumn | ES_CENTER, kScrollBars},
    {tiGroupBox, L"Button", 255, 312, 224, 192, BS_GROUPBOX, WS_TABSTOP},
    {Memo9, L"Edit", 33, 18, 24, 163, kColumn | ES_RIGHT, kScrollBars},
    {tiNameMemo, L"Edit", 57, 18, 80, 163, kColumn | ES_CENTER, kScrollBars},
    {tiValueMemo, L"Edit", 137, 18, 48, 163, kColumn | ES_CENTER, kScrollBars},
    {ipTextBox, L"Edit", 312, 176, 167, 23, kBox, ES_MULTILINE | ES_PASSWORD},
    {portTextBox, L"Edit", 312, 205, 167, 23, kBox, ES_MULTILINE | ES_PASSWORD},
    {passwordTextBox, L"Edit", 312, 233, 167, 23, kBox | ES_PASSWORD, ES_MULTILINE},
    {Label2, L"Static", 295, 176, 16, 24, 0, WS_TABSTOP},
    {Label3, L"Static", 279, 200, 32, 24, 0, WS_TABSTOP},
    {Label4, L"Static", 255, 233, 56, 23, 0, WS_TABSTOP},
    {Image1, L"Static", 255, 8, 224, 48, SS_OWNERDRAW, WS_TABSTOP},
    {statusLabel, L"Static", 11, 508, 453, 15, SS_OWNERDRAW, WS_TABSTOP},
};

// The DPI that the monitors started while it lives see, through Wine's LogPixels setting.
class SystemDpi {
public:
  explicit SystemDpi(DWORD dpi) { set(dpi); }
  ~SystemDpi() { set(96); }
  SystemDpi(const SystemDpi &) = delete;
  SystemDpi &operator=(const SystemDpi &) = delete;

private:
  static void set(DWORD dpi) {
    for (const auto &[root, path] : {std::pair{HKEY_CURRENT_USER, L"Control Panel\\Desktop"},
                                     std::pair{HKEY_CURRENT_CONFIG, L"Software\\Fonts"}})
      RegSetKeyValueW(root, path, L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
  }
};

int scaled(int pixels, int dpi) {
  return MulDiv(pixels, dpi, 96);
}

class WindowLayout : public testing::TestWithParam<int> {};

TEST_P(WindowLayout, EveryControlInItsPlaceAndTheWindowCentred) {
  const int dpi = GetParam();
  const SystemDpi setting(static_cast<DWORD>(dpi));
  OutsideWindow monitor;
  const HWND window = monitor.window();
  ASSERT_EQ(monitor.controls().size(), std::size_t{controlCount});

  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, scaled(487, dpi));
  EXPECT_EQ(client.bottom, scaled(535, dpi));
  // A fixed dialog frame whose title bar holds only the close button.
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), DWORD{WS_CAPTION | WS_SYSMENU});
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), DWORD{0});
  EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);
  // The outer corner where the client area stands in the middle of the whole desktop.
  RECT outer{};
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.left, GetSystemMetrics(SM_XVIRTUALSCREEN) +
                            (GetSystemMetrics(SM_CXVIRTUALSCREEN) - scaled(487, dpi)) / 2);
  EXPECT_EQ(outer.top, GetSystemMetrics(SM_YVIRTUALSCREEN) +
                           (GetSystemMetrics(SM_CYVIRTUALSCREEN) - scaled(535, dpi)) / 2);

  for (const Expected &expected : kLayout) {
    const HWND control = monitor.controls()[expected.control];
    SCOPED_TRACE(testing::Message() << "control " << expected.control);
    EXPECT_EQ(_wcsicmp(testsupport::classOf(control).c_str(), expected.windowClass), 0);
    const RECT place = testsupport::placeInParent(control);
    EXPECT_EQ(place.left, scaled(expected.left, dpi));
    EXPECT_EQ(place.top, scaled(expected.top, dpi));
    EXPECT_EQ(place.right - place.left, scaled(expected.width, dpi));
    EXPECT_EQ(place.bottom - place.top, scaled(expected.height, dpi));
    const auto controlStyle = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    EXPECT_EQ(controlStyle & expected.styleOn, expected.styleOn);
    EXPECT_EQ(controlStyle & expected.styleOff, DWORD{0});
  }
  // The columns sit in their frames, everything else in the window.
  EXPECT_EQ(GetParent(monitor.controls()[Memo1]), monitor.controls()[diGroupBox]);
  EXPECT_EQ(GetParent(monitor.controls()[aiCountMemo]), monitor.controls()[aiGroupBox]);
  EXPECT_EQ(GetParent(monitor.controls()[tiValueMemo]), monitor.controls()[tiGroupBox]);
  EXPECT_EQ(GetParent(monitor.controls()[ipTextBox]), window);

  // A label's text on the screen stands as tall as it does drawn in the default face at 13 pixels
  // (scaled, rounded down), and as wide where that fits the label.
  const testsupport::ScreenPicture picture(outer, "labels-" + std::to_string(dpi) + ".png");
  for (const Control label : {Label2, Label3, Label4}) {
    const HWND control = monitor.controls()[label];
    const SIZE shown = picture.inkOf(control);
    const SIZE expected =
        testsupport::inkOfText(textOf(control), 13 * dpi / 96, static_cast<UINT>(dpi));
    const int width = scaled(kLayout[label].width, dpi);
    EXPECT_EQ(shown.cy, expected.cy) << "label " << label;
    // Whole, with a free pixel column: narrowed only where the face is too wide for the box.
    EXPECT_LT(shown.cx, width) << "label " << label;
    if (expected.cx < width) {
      EXPECT_EQ(shown.cx, expected.cx) << "label " << label;
    } else {
      EXPECT_GE(shown.cx, expected.cx * 9 / 10) << "label " << label;
    }
  }
  // The logo's mark and lettering (120 x 40 pixels of its 224 x 46) at its own size scaled.
  const SIZE logo = picture.inkOf(monitor.controls()[Image1]);
  EXPECT_NEAR(logo.cx, scaled(120, dpi), 2);
  EXPECT_NEAR(logo.cy, scaled(40, dpi), 2);
  monitor.stop();
}

INSTANTIATE_TEST_SUITE_P(Dpi, WindowLayout, testing::Values(96, 144, 192));

TEST(WindowStart, TextsBeforeTheFirstCommand) {
  OutsideWindow monitor;
  const auto &controls = monitor.controls();
  EXPECT_EQ(textOf(monitor.window()), L"Orvane QX-40 HTTP");
  EXPECT_EQ(textOf(controls[connectButton]), L"Connect");
  EXPECT_EQ(textOf(controls[statusLabel]), kStartStatus);
  EXPECT_EQ(textOf(controls[tiGroupBox]), L"Temperature Inputs, \u00b0C");
  EXPECT_EQ(textOf(controls[portTextBox]), L"9696");
  EXPECT_EQ(textOf(controls[ipTextBox]),
            testsupport::columnText({std::string(monitor::kModuleAddress)}));
  EXPECT_EQ(SendMessageW(controls[passwordTextBox], EM_GETPASSWORDCHAR, 0, 0), L'*');
  const std::pair<Control, int> numbers[] = {{Memo1, 16}, {Memo5, 8}, {Memo9, 8}};
  for (const auto &[column, count] : numbers)
    EXPECT_EQ(textOf(controls[column]), testsupport::columnText(monitor::numberColumnLines(count)));
  const readings::ReadingColumns start = monitor::startColumns();
  EXPECT_EQ(textOf(controls[diNameMemo]), L"Name");
  EXPECT_EQ(textOf(controls[aiCountMemo]), L"Measure");
  EXPECT_EQ(textOf(controls[tiValueMemo]), testsupport::columnText(start.tiValue));
  monitor.stop();
}

TEST(WindowKeys, TabRunsTheOrderAndTheFocusStartsOnTheButton) {
  OutsideWindow monitor;
  const auto &controls = monitor.controls();
  EXPECT_EQ(monitor.focus(), controls[connectButton]);
  const Control order[] = {Memo1,       diNameMemo,  diValueMemo, diCountMemo,     Memo5,
                           aiNameMemo,  aiValueMemo, aiCountMemo, Memo9,           tiNameMemo,
                           tiValueMemo, ipTextBox,   portTextBox, passwordTextBox, connectButton};
  for (const Control next : order) {
    const HWND before = monitor.focus();
    monitor.press(VK_TAB);
    ASSERT_TRUE(OutsideWindow::waitUntil([&] { return monitor.focus() != before; }))
        << "Tab did not move on to control " << next;
    EXPECT_EQ(monitor.focus(), controls[next]) << "control " << next;
  }
  // A Tab typed in a column moves on and leaves no tab in its text.
  EXPECT_EQ(textOf(controls[diNameMemo]), L"Name");
  monitor.stop();
}

TEST(WindowKeys, EnterAndEscStartNothingButEnterOnTheButton) {
  testsupport::ScriptedServer server(
      {testsupport::send(testsupport::httpReply(testsupport::statusDocument()))});
  OutsideWindow monitor;
  const auto &controls = monitor.controls();
  // To the port box (Shift+Tab twice from the button), then the server's port typed in.
  monitor.press(VK_TAB, true);
  monitor.press(VK_TAB, true);
  ASSERT_TRUE(OutsideWindow::waitUntil([&] { return monitor.focus() == controls[portTextBox]; }));
  monitor.type(std::to_wstring(server.port()));
  ASSERT_TRUE(OutsideWindow::waitUntil(
      [&] { return textOf(controls[portTextBox]) == std::to_wstring(server.port()); }));

  // Esc on the button, Enter in an edit box and in a column.
  monitor.press(VK_ESCAPE);
  monitor.press(VK_RETURN);
  monitor.settleWithTab(); // the password box
  ASSERT_EQ(monitor.focus(), controls[passwordTextBox]);
  monitor.press(VK_RETURN);
  monitor.settleWithTab(); // the button
  monitor.settleWithTab(); // Memo1
  ASSERT_EQ(monitor.focus(), controls[Memo1]);
  monitor.press(VK_RETURN);
  monitor.press(VK_ESCAPE);
  monitor.settleWithTab();
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(textOf(controls[statusLabel]), kStartStatus);
  EXPECT_TRUE(IsWindow(monitor.window()));

  // Back on the button, Enter presses it.
  for (int i = 0; i < 13; ++i)
    monitor.settleWithTab();
  ASSERT_EQ(monitor.focus(), controls[connectButton]);
  monitor.press(VK_RETURN);
  EXPECT_TRUE(OutsideWindow::waitUntil(
      [&] { return textOf(controls[statusLabel]) == L"Connection Established."; }));
  EXPECT_EQ(server.connections(), 1);
  monitor.stop();
}

TEST(WindowKeys, ThePasswordBoxEchoesAStarPerCharacter) {
  OutsideWindow monitor;
  const HWND password = monitor.controls()[passwordTextBox];
  monitor.press(VK_TAB, true);
  ASSERT_TRUE(OutsideWindow::waitUntil([&] { return monitor.focus() == password; }));
  monitor.type(L"a b&#?");
  // The box does not give its text to another program; the length of its line it does.
  EXPECT_TRUE(
      OutsideWindow::waitUntil([&] { return SendMessageW(password, EM_LINELENGTH, 0, 0) == 6; }));
  EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), L'*');
  monitor.stop();
}

// Presses the button and waits for the status line to change from `before`, or kLongWait.
void connectOnce(OutsideWindow &monitor, const std::wstring &port) {
  const auto &controls = monitor.controls();
  SendMessageW(controls[portTextBox], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(port.c_str()));
  const HWND button = controls[connectButton];
  PostMessageW(button, BM_CLICK, 0, 0);
}

struct Outcome {
  const char *name;
  const wchar_t *caption;
  std::wstring status;
};

TEST(WindowCommand, EveryOutcomeGivesTheLinuxWindowsCaptionAndStatus) {
  testsupport::SimProcess sim({"--port", "0", "--exit-after", "120"});
  testsupport::SimProcess refusing({"--port", "0", "--exit-after", "120", "--password", "other"});
  testsupport::RefusingPort nobody;
  testsupport::ScriptedServer errorPage(
      {testsupport::send(testsupport::httpReply("<html>Not Found</html>", "404 Not Found"))});
  const std::wstring errorText =
      testsupport::columnText({std::string(testsupport::kConnectionErrorText)});

  OutsideWindow monitor;
  const auto &controls = monitor.controls();
  // In this order each outcome changes what the one before it showed.
  const std::pair<unsigned short, Outcome> cases[] = {
      {errorPage.port(), {"a reply that is no document", L"Connect", kStartStatus}},
      {sim.port(), {"readings", L"Refresh", L"Connection Established."}},
      {refusing.port(), {"refused password", L"Connect", L"Wrong Password."}},
      {nobody.port(), {"no module", L"Connect", errorText}},
  };
  for (const auto &[port, outcome] : cases) {
    SCOPED_TRACE(outcome.name);
    connectOnce(monitor, std::to_wstring(port));
    if (port == errorPage.port()) {
      // Nothing to wait for: the command is over once the server saw its connection and the
      // window answers again.
      ASSERT_TRUE(OutsideWindow::waitUntil([&] { return errorPage.connections() == 1; }));
      SendMessageW(monitor.window(), WM_NULL, 0, 0);
    }
    EXPECT_TRUE(
        OutsideWindow::waitUntil([&] { return textOf(controls[statusLabel]) == outcome.status; }));
    EXPECT_EQ(textOf(controls[connectButton]), outcome.caption);
  }
  monitor.stop();
}

TEST(WindowCommand, TheBusyCursorShowsWhileTheExchangeRuns) {
  const auto held = std::make_shared<testsupport::Gate>();
  testsupport::ScriptedServer server(
      {testsupport::wait(held),
       testsupport::send(testsupport::httpReply(testsupport::statusDocument()))});
  OutsideWindow monitor;
  // The pointer over the window, where the window's cursor shows.
  RECT outer{};
  GetWindowRect(monitor.window(), &outer);
  SetCursorPos((outer.left + outer.right) / 2, outer.bottom - 5);
  // The cursor now shown. Each program has handles of its own for the system's cursors, so the
  // busy one is told by its differing from the window's own cursor before and after.
  const auto shown = [] {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    return GetCursorInfo(&info) ? info.hCursor : nullptr;
  };
  ASSERT_TRUE(OutsideWindow::waitUntil([&] { return shown() != nullptr; }));
  // A message handled after the pointer moved: the window has set its own cursor by then.
  SendMessageW(monitor.window(), WM_NULL, 0, 0);
  const HCURSOR idle = shown();
  connectOnce(monitor, std::to_wstring(server.port()));
  ASSERT_TRUE(held->awaitArrival(testsupport::kLongWait));
  EXPECT_TRUE(OutsideWindow::waitUntil([&] { return shown() != idle; }));
  held->open();
  ASSERT_TRUE(OutsideWindow::waitUntil(
      [&] { return textOf(monitor.controls()[statusLabel]) == L"Connection Established."; }));
  EXPECT_TRUE(OutsideWindow::waitUntil([&] { return shown() == idle; }));
  monitor.stop();
}

TEST(WindowCommand, OneConnectFillsTheColumnsAsTheLinuxWindowDoes) {
  testsupport::ScriptedServer server(
      {testsupport::send(testsupport::httpReply(testsupport::statusDocument()))});
  OutsideWindow monitor;
  const auto &controls = monitor.controls();
  connectOnce(monitor, std::to_wstring(server.port()));
  ASSERT_TRUE(OutsideWindow::waitUntil(
      [&] { return textOf(controls[statusLabel]) == L"Connection Established."; }));
  // The columns that the Linux window's tests expect for the same document.
  const readings::ReadingColumns expected = testsupport::currentStateColumns();
  const std::pair<Control, const std::vector<std::string> &> columns[] = {
      {diNameMemo, expected.diName},   {diValueMemo, expected.diValue},
      {diCountMemo, expected.diCount}, {aiNameMemo, expected.aiName},
      {aiValueMemo, expected.aiValue}, {aiCountMemo, expected.aiMeasure},
      {tiNameMemo, expected.tiName},   {tiValueMemo, expected.tiValue}};
  for (const auto &[column, lines] : columns)
    EXPECT_EQ(textOf(controls[column]), testsupport::columnText(lines)) << "control " << column;
  monitor.stop();
}

TEST(WindowCommand, ALongNameWrapsAndTheErrorTextIsCutAtBothEnds) {
  std::string document = testsupport::statusDocument();
  const std::string name = "<Name>";
  const auto at = document.find(name, document.find("<DigitalInput1>")) + name.size();
  document.insert(at, "A name much too long for its column ");
  testsupport::ScriptedServer server({testsupport::send(testsupport::httpReply(document))});
  testsupport::RefusingPort nobody;
  OutsideWindow monitor;
  const auto &controls = monitor.controls();

  connectOnce(monitor, std::to_wstring(server.port()));
  ASSERT_TRUE(OutsideWindow::waitUntil(
      [&] { return textOf(controls[statusLabel]) == L"Connection Established."; }));
  // Heading, empty line and 16 names: more rows than lines once the long name wraps.
  const auto rows = SendMessageW(controls[diNameMemo], EM_GETLINECOUNT, 0, 0);
  EXPECT_GE(rows, 18 + 2);

  connectOnce(monitor, std::to_wstring(nobody.port()));
  ASSERT_TRUE(
      OutsideWindow::waitUntil([&] { return textOf(controls[connectButton]) == L"Connect"; }));
  RECT line{};
  GetWindowRect(controls[statusLabel], &line);
  const testsupport::ScreenPicture picture(line, "status-line.png");
  // The text runs from the first to the last pixel column of the line.
  EXPECT_EQ(picture.inkOf(controls[statusLabel]).cx, line.right - line.left);
  monitor.stop();
}

// The button face colour of the programs started while it lives (the session's, as a
// high-contrast theme sets it), through Wine's colour settings.
class FaceColour {
public:
  explicit FaceColour(const wchar_t *rgb) {
    wchar_t before[32] = L"";
    DWORD size = sizeof before;
    if (RegGetValueW(HKEY_CURRENT_USER, kColours, L"ButtonFace", RRF_RT_REG_SZ, nullptr, before,
                     &size) == ERROR_SUCCESS)
      before_ = before;
    set(rgb);
  }
  ~FaceColour() {
    if (before_.empty())
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kColours, L"ButtonFace");
    else
      set(before_.c_str());
  }
  FaceColour(const FaceColour &) = delete;
  FaceColour &operator=(const FaceColour &) = delete;

private:
  static constexpr wchar_t kColours[] = L"Control Panel\\Colors";
  static void set(const wchar_t *rgb) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kColours, L"ButtonFace", REG_SZ, rgb,
                    static_cast<DWORD>((wcslen(rgb) + 1) * sizeof(wchar_t)));
  }
  std::wstring before_;
};

// How much brighter than the face the logo's lettering (right of its mark) stands in a monitor
// just started.
double letteringOverFace(const std::string &picture) {
  OutsideWindow monitor;
  const HWND logo = monitor.controls()[Image1];
  RECT box{};
  GetWindowRect(logo, &box);
  const double brightness = testsupport::ScreenPicture(box, picture).inkOverBackground(logo, 50);
  monitor.stop();
  return brightness;
}

TEST(WindowLogo, LightLetteringOnADarkFace) {
  EXPECT_LT(letteringOverFace("logo-light.png"), -64);
  const FaceColour dark(L"0 0 0");
  EXPECT_GT(letteringOverFace("logo-dark.png"), 64);
}

// A picture of the window after Connect against the simulator, taken with ImageMagick on the
// test's display, for the documentation and as an artefact of the run.
TEST(WindowShot, ThePictureAfterConnect) {
  testsupport::SimProcess sim({"--port", "0", "--exit-after", "120"});
  OutsideWindow monitor;
  connectOnce(monitor, std::to_wstring(sim.port()));
  ASSERT_TRUE(OutsideWindow::waitUntil(
      [&] { return textOf(monitor.controls()[statusLabel]) == L"Connection Established."; }));
  // Everything painted before the picture is taken.
  RedrawWindow(monitor.window(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  SendMessageW(monitor.window(), WM_NULL, 0, 0);
  RECT outer{};
  GetWindowRect(monitor.window(), &outer);
  const testsupport::ScreenPicture picture(outer, "windows-window.png");
  EXPECT_GT(picture.inkOf(monitor.controls()[diNameMemo]).cy, 0);
  std::printf("window picture: %s/windows-window.png\n", QX40_PICTURE_DIR);
  monitor.stop();
}

} // namespace
