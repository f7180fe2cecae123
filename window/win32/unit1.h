#pragma once

#include "window/connect_command.h"
#include "window/win32/logo_picture.h"

#include <array>
#include <string>
#include <string_view>
#include <windows.h>

// The monitor's one window in Win32 controls. Its controls are public fields, in the order the
// window declares them; the connect command and the column texts are the toolkit-neutral ones
// of window/connect_command.h.
class TForm1 : private monitor::CommandWindow {
public:
  // Builds the window and every control with its layout and starting text, not yet shown.
  TForm1();
  ~TForm1();
  TForm1(const TForm1 &) = delete;
  TForm1 &operator=(const TForm1 &) = delete;

  HWND handle() const { return window_; }
  // Shows the window with the focus on connectButton.
  void show(int how);

  void FormCreate(HWND Sender);
  void connectButtonClick(HWND Sender);
  // Fetches the module's state once and shows the outcome.
  void connect();
  // Rewrites the eight reading columns from the reply in result_string_list.
  void getValues() override;

  HWND connectButton = nullptr;
  HWND ipTextBox = nullptr;
  HWND portTextBox = nullptr;
  HWND passwordTextBox = nullptr;
  HWND Image1 = nullptr;
  HWND statusLabel = nullptr;
  HWND Label2 = nullptr;
  HWND Label3 = nullptr;
  HWND Label4 = nullptr;
  HWND tiGroupBox = nullptr;
  HWND diGroupBox = nullptr;
  HWND aiGroupBox = nullptr;
  HWND Memo1 = nullptr;
  HWND tiNameMemo = nullptr;
  HWND tiValueMemo = nullptr;
  HWND diNameMemo = nullptr;
  HWND diValueMemo = nullptr;
  HWND diCountMemo = nullptr;
  HWND Memo5 = nullptr;
  HWND aiNameMemo = nullptr;
  HWND aiValueMemo = nullptr;
  HWND aiCountMemo = nullptr;
  HWND Memo9 = nullptr;

private:
  std::string boxText(monitor::Box box) const override;
  void showCaption(std::string_view caption) override;
  void showStatus(std::string_view status) override;
  void showColumns(const readings::ReadingColumns &columns) override;
  void showBusy(bool busy) override;

  // Every control in its place at dpi_, with its font and starting text.
  void createControls();
  void makeFonts(UINT dpi);
  HFONT fontOf(HWND TForm1::*control) const;
  // Places and sizes every control and sets the fonts anew for `dpi`.
  void applyLayout(UINT dpi);
  void buttonPressed();
  void drawItem(const DRAWITEMSTRUCT &item);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  // Label2, Label3 and Label4's, each fitted to its caption.
  std::array<HFONT, 3> captionFonts_{};
  HCURSOR cursorBeforeBusy_ = nullptr;
  // The control that gets the focus back when the window is activated again.
  HWND focus_ = nullptr;
  monitor::LogoPicture logo_;
};

extern TForm1 *Form1;
