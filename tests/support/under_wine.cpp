#include "under_wine.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace testsupport {

bool runningUnderWine() {
#if defined(_WIN32)
  // Wine's ntdll has an export of its own that Windows' lacks.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

} // namespace testsupport
