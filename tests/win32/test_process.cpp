// SPDX-License-Identifier: GPL-3.0-or-later
// Programs started and waited for on Windows: a command line quoted as the C runtime splits it,
// standard output and error into files, an environment of exactly what is given. Windows has
// no root to give up, no file-size limit and no FIFOs: those helpers do what is left to do.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <map>
#include <vector>
#include <mutex>

#include "io/win32/system_text.h"
#include "tests/test_support.h"

namespace velmora4::test {
namespace {

struct Started {
  HANDLE handle;
  DWORD id;
};
std::mutex processesMutex;
std::map<int, Started> processes;
int nextProcess = 1;

// Takes a started process out of the table, for waiting on it; null when unknown.
HANDLE takeProcess(int pid) {
  const std::lock_guard lock(processesMutex);
  const auto it = processes.find(pid);
  if (it == processes.end()) return nullptr;
  const HANDLE handle = it->second.handle;
  processes.erase(it);
  return handle;
}

// This process shares a started program's console while it sends Ctrl+C there: it takes the
// event and goes on.
BOOL WINAPI takeConsoleEvent(DWORD) { return TRUE; }

int exitCodeOf(HANDLE process) {
  DWORD code = 0;
  const bool got = ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  return got ? static_cast<int>(code) : -1;
}

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
    } else if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
      out += c;
      backslashes = 0;
    } else {
      out.append(backslashes, L'\\');
      out += c;
      backslashes = 0;
    }
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

HANDLE inheritableFile(const std::string& path, bool forWriting) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::wstring name = path.empty() ? L"NUL" : win32::widePath(path);
  return ::CreateFileW(name.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int startProcess(const std::vector<std::string>& argv, const std::string& stdoutPath, const std::string& stderrPath,
                 bool /*unprivileged: no root to give up*/, const std::vector<std::string>* environment) {
  std::wstring commandLine;
  for (const std::string& arg : argv) commandLine += (commandLine.empty() ? L"" : L" ") + quoted(win32::widePath(arg));
  std::wstring block;
  if (environment) {
    for (const std::string& entry : *environment) block += win32::widePath(entry) + L'\0';
    block += L'\0';
  }
  const HANDLE in = inheritableFile({}, false);
  const HANDLE out = inheritableFile(stdoutPath, true);
  const HANDLE err = inheritableFile(stderrPath, true);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // A console of its own, hidden, so that interruptProcess() can send it Ctrl+C alone.
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION started{};
  const BOOL ok = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_CONSOLE,
                                   environment ? block.data() : nullptr, nullptr, &startup, &started);
  for (const HANDLE h : {in, out, err}) {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  if (!ok) return -1;
  ::CloseHandle(started.hThread);
  const std::lock_guard lock(processesMutex);
  processes[nextProcess] = {started.hProcess, started.dwProcessId};
  return nextProcess++;
}

int waitForExit(int pid) {
  const HANDLE process = takeProcess(pid);
  if (process == nullptr) return -1;
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) {
    ::CloseHandle(process);
    return -1;
  }
  return exitCodeOf(process);
}

std::optional<int> exitWithin(int pid, int timeoutMs) {
  HANDLE process = nullptr;
  {
    const std::lock_guard lock(processesMutex);
    const auto it = processes.find(pid);
    if (it == processes.end()) return -1;
    process = it->second.handle;
  }
  if (::WaitForSingleObject(process, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return std::nullopt;
  return exitCodeOf(takeProcess(pid));
}

// The only way to send Ctrl+C to one process: share its console for a moment (ctest gives this
// process no console of its own to lose).
void interruptProcess(int pid) {
  const std::lock_guard lock(processesMutex);
  const auto it = processes.find(pid);
  if (it == processes.end()) return;
  (void)::FreeConsole();
  // Wine may still count the last console as this one's: a second try after freeing it attaches.
  for (int tries = 0; !::AttachConsole(it->second.id); ++tries) {
    if (tries == 20) return;
    ::Sleep(50);
    (void)::FreeConsole();
  }
  (void)::SetConsoleCtrlHandler(takeConsoleEvent, TRUE);
  (void)::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  (void)::FreeConsole();
}

void killProcess(int pid) {
  const HANDLE process = takeProcess(pid);
  if (process == nullptr) return;
  (void)::TerminateProcess(process, 137);
  (void)::WaitForSingleObject(process, INFINITE);
  ::CloseHandle(process);
}

int connectsPendingTo(int port) {
  ULONG size = 0;
  if (::GetTcpTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) return 0;
  std::vector<char> buffer(size);
  auto* table = reinterpret_cast<MIB_TCPTABLE*>(buffer.data());
  if (::GetTcpTable(table, &size, FALSE) != NO_ERROR) return 0;
  int pending = 0;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW& row = table->table[i];
    if (row.dwState == MIB_TCP_STATE_SYN_SENT && ::ntohs(static_cast<u_short>(row.dwRemotePort)) == port) ++pending;
  }
  return pending;
}

std::optional<std::string> runUnprivileged(const std::function<std::string()>& task) { return task(); }

FileSizeLimit::FileSizeLimit(std::uint64_t) {}
FileSizeLimit::~FileSizeLimit() = default;

std::string missingFileText() { return win32::systemMessage(ERROR_FILE_NOT_FOUND); }
std::string missingFolderText() { return win32::systemMessage(ERROR_PATH_NOT_FOUND); }

bool makeFifo(const std::string&) { return false; }

bool heldUpByFifo(const std::string&, const std::function<void()>& action, int) {
  action();
  return false;
}

}  // namespace velmora4::test
