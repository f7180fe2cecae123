// The installer in a fresh Wine prefix: a silent install, the installed monitor started and
// connected, a silent uninstall that leaves nothing behind.
#include "outside_window.h"
#include "sim_process.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <string>
#include <windows.h>

namespace {

constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QX40Monitor";

std::filesystem::path knownFolder(REFKNOWNFOLDERID folder) {
  wchar_t *path = nullptr;
  SHGetKnownFolderPath(folder, 0, nullptr, &path);
  std::filesystem::path result = path == nullptr ? L"" : path;
  CoTaskMemFree(path);
  return result;
}

// Runs `program` with `arguments` to its end; its exit status, or -1.
int runToItsEnd(const std::filesystem::path &program, const std::wstring &arguments) {
  std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return -1;
  CloseHandle(process.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &code);
  else
    TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

std::optional<std::wstring> uninstallValue(const wchar_t *name) {
  wchar_t value[512] = L"";
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, name, RRF_RT_ANY | RRF_SUBKEY_WOW6464KEY,
                   nullptr, value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(value);
}

bool uninstallKeyThere() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

TEST(Installer, SilentInstallRunsAndSilentUninstallLeavesNothing) {
  const std::filesystem::path folder = knownFolder(FOLDERID_ProgramFiles) / L"QX-40 Monitor";
  const std::filesystem::path shortcut =
      knownFolder(FOLDERID_CommonPrograms) / L"QX-40 Monitor.lnk";
  ASSERT_FALSE(std::filesystem::exists(folder)) << "the prefix is not fresh";

  ASSERT_EQ(runToItsEnd(QX40_INSTALLER_PATH, L"/S"), 0);
  for (const wchar_t *file :
       {L"qx40-monitor.exe", L"qx40-read.exe", L"qx40-sim.exe", L"LICENSE.txt", L"uninstall.exe"})
    EXPECT_TRUE(std::filesystem::exists(folder / file)) << std::filesystem::path(file).string();
  EXPECT_TRUE(std::filesystem::exists(shortcut));
  EXPECT_EQ(uninstallValue(L"DisplayName"), L"QX-40 Monitor");
  EXPECT_EQ(uninstallValue(L"DisplayVersion"), QX40_VERSION_TEXT);
  EXPECT_EQ(uninstallValue(L"Publisher"), L"QX-40 Monitor authors");
  EXPECT_EQ(uninstallValue(L"DisplayIcon"), (folder / L"qx40-monitor.exe").wstring() + L",0");
  EXPECT_TRUE(uninstallValue(L"EstimatedSize"));

  {
    testsupport::SimProcess sim({"--port", "0", "--exit-after", "120"});
    testsupport::OutsideWindow monitor(folder / L"qx40-monitor.exe");
    const HWND port = monitor.controls()[16];
    const std::wstring portText = std::to_wstring(sim.port());
    SendMessageW(port, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(portText.c_str()));
    PostMessageW(monitor.controls()[0], BM_CLICK, 0, 0);
    EXPECT_TRUE(testsupport::OutsideWindow::waitUntil([&] {
      return testsupport::textOf(monitor.controls().back()) == L"Connection Established.";
    }));
    monitor.stop();
  }

  // The uninstaller hands over to a copy of itself and ends at once; the copy removes all.
  ASSERT_EQ(runToItsEnd(folder / L"uninstall.exe", L"/S"), 0);
  EXPECT_TRUE(testsupport::OutsideWindow::waitUntil(
      [&] { return !std::filesystem::exists(folder) && !uninstallKeyThere(); }));
  EXPECT_FALSE(std::filesystem::exists(shortcut));
}

} // namespace
