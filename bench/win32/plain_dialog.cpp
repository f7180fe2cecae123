// A plain Win32 dialog with the monitor's controls and nothing else: the start-up baseline.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

namespace {

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  return message == WM_INITDIALOG;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  return static_cast<int>(
      DialogBoxParamW(instance, MAKEINTRESOURCEW(100), nullptr, &dialogProcedure, 0));
}
