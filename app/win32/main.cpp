#include "window/win32/unit1.h"

#include <commctrl.h>
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  TForm1 mainWindow;
  Form1 = &mainWindow;
  mainWindow.show(show);
  MSG message{};
  // The dialog manager's keys: Tab and Shift+Tab through the tab order, Enter and Esc as the
  // window decides.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(mainWindow.handle(), &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  Form1 = nullptr;
  return static_cast<int>(message.wParam);
}
