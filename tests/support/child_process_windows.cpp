#include "child_process.h"

#include <stdexcept>
#include <vector>
#include <windows.h>

namespace testsupport {

struct ChildProcess::Handle {
  PROCESS_INFORMATION process{};
};

namespace {

// One argument as the child's C runtime will split it back out of the command line.
std::wstring quoted(const std::wstring &argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

std::wstring wide(const std::string &utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// A handle the child inherits: `path` opened for reading, or created anew for writing.
HANDLE inheritableFile(const std::filesystem::path &path, bool forReading) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file =
      CreateFileW(path.c_str(), forReading ? GENERIC_READ : GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                  forReading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open " + path.string());
  }
  return file;
}

// The block CreateProcessW takes: every entry followed by a NUL, then one more NUL.
std::wstring environmentBlock(const std::vector<std::string> &entries) {
  std::wstring block;
  for (const auto &entry : entries) {
    block += wide(entry);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

} // namespace

ChildProcess::ChildProcess(const std::filesystem::path &program,
                           const std::vector<std::string> &arguments,
                           const std::filesystem::path &outputFile,
                           const std::filesystem::path &errorFile,
                           const std::filesystem::path &inputFile,
                           const std::optional<std::vector<std::string>> &environment)
    : handle_(std::make_unique<Handle>()) {
  std::wstring commandLine = quoted(program.wstring());
  for (const auto &argument : arguments) {
    commandLine += L" " + quoted(wide(argument));
  }
  std::wstring block = environment ? environmentBlock(*environment) : std::wstring();
  const HANDLE input = inputFile.empty() ? nullptr : inheritableFile(inputFile, true);
  const HANDLE output = inheritableFile(outputFile, false);
  const HANDLE error = inheritableFile(errorFile, false);
  // Only these are handed down: sockets are inheritable on Windows, and a test's socket kept
  // open in the child would keep its connection open too.
  std::vector<HANDLE> inherited{output, error};
  if (input != nullptr) {
    inherited.push_back(input);
  }
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  InitializeProcThreadAttributeList(list, 1, 0, &size);
  UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                            inherited.size() * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = list;
  // A group of its own, so that Ctrl+Break reaches the child alone.
  const BOOL started = CreateProcessW(
      program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
      CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
      environment ? block.data() : nullptr, nullptr, &startup.StartupInfo, &handle_->process);
  DeleteProcThreadAttributeList(list);
  if (input != nullptr) {
    CloseHandle(input);
  }
  CloseHandle(output);
  CloseHandle(error);
  if (!started) {
    throw std::runtime_error("cannot start " + program.string() + ": error " +
                             std::to_string(GetLastError()));
  }
  CloseHandle(handle_->process.hThread);
}

ChildProcess::~ChildProcess() {
  stop(std::chrono::seconds(5));
  CloseHandle(handle_->process.hProcess);
}

int ChildProcess::pid() const {
  return static_cast<int>(handle_->process.dwProcessId);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds wait) {
  if (!exitStatus_ && WaitForSingleObject(handle_->process.hProcess,
                                          static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(handle_->process.hProcess, &code);
    exitStatus_ = static_cast<int>(code);
  }
  return exitStatus_;
}

int ChildProcess::stop(std::chrono::milliseconds wait) {
  if (!exitStatus_) {
    // Without a console shared with the child (Wine without a terminal) there is no asking.
    const bool asked = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, handle_->process.dwProcessId);
    if (!asked || !waitForExit(wait)) {
      TerminateProcess(handle_->process.hProcess, 1);
      WaitForSingleObject(handle_->process.hProcess, INFINITE);
      exitStatus_ = -1;
    }
  }
  return *exitStatus_;
}

} // namespace testsupport
