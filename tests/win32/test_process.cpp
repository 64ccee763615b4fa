// SPDX-License-Identifier: GPL-3.0-or-later
// Programs started and waited for on Windows: a command line quoted as the C runtime splits it,
// standard output and error into files, an environment of exactly what is given. Windows has
// no root to give up, no file-size limit and no FIFOs: those helpers do what is left to do.
#include <windows.h>

#include <map>
#include <mutex>

#include "io/win32/system_text.h"
#include "tests/test_support.h"

namespace velmora4::test {
namespace {

std::mutex processesMutex;
std::map<int, HANDLE> processes;
int nextProcess = 1;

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
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION started{};
  const BOOL ok = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP,
                                   environment ? block.data() : nullptr, nullptr, &startup, &started);
  for (const HANDLE h : {in, out, err}) {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  if (!ok) return -1;
  ::CloseHandle(started.hThread);
  const std::lock_guard lock(processesMutex);
  processes[nextProcess] = started.hProcess;
  return nextProcess++;
}

int waitForExit(int pid) {
  HANDLE process = nullptr;
  {
    const std::lock_guard lock(processesMutex);
    const auto it = processes.find(pid);
    if (it == processes.end()) return -1;
    process = it->second;
    processes.erase(it);
  }
  DWORD code = 0;
  const bool waited = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  return waited ? static_cast<int>(code) : -1;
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
