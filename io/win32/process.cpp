// SPDX-License-Identifier: GPL-3.0-or-later
// Windows gives a process as many files as it asks for, and has no signals for a full disk or
// a closed pipe: a write there fails and says so. What is left is a closed standard stream.
#include "io/process.h"

#include "io/win32/system_text.h"

#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace velmora4 {

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return {argv + (argc > 0 ? 1 : 0), argv + argc};
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(win32::utf8Of(wide[i]));
  ::LocalFree(wide);
  return args;
}

std::string userDecimalSeparator() {
  wchar_t separator[8] = {};
  if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) > 0 && separator[0] != L'\0') {
    return win32::utf8Of(separator);
  }
  const std::lconv* conventions = std::localeconv();
  return conventions && conventions->decimal_point && *conventions->decimal_point ? conventions->decimal_point : ".";
}

void allowManyOpenFiles() {
  // The C runtime's own table of descriptors is what is bounded: 512 by default.
  (void)::_setmaxstdio(8192);
}

const char* executableSuffix() { return ".exe"; }

const char* decimalSeparatorOrigin() { return "the user's regional settings"; }

std::string standardOutputFailureText(int error) {
  // The C runtime turns a write to a pipe whose reader has gone into EINVAL, and the system's
  // own code for it is long gone by the time the failure is told.
  if (error == EINVAL && ::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE) return "Broken pipe";
  return std::strerror(error);
}

namespace {
// The console's own code page, given back when the program ends, so that the programs run
// after it in the same console read their output as before.
UINT consoleOutputCodePage = 0;
void restoreConsoleOutputCodePage() {
  if (consoleOutputCodePage != 0) (void)::SetConsoleOutputCP(consoleOutputCodePage);
}

// Until a program catches interrupts, Ctrl+C ends it at once and says so in its exit status,
// as a signal does on POSIX (the default handler of some systems exits with 0). The output's
// temporary is deleted with the process.
BOOL WINAPI endOnConsoleEvent(DWORD) {
  restoreConsoleOutputCodePage();
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void settleProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::_get_osfhandle(fd) != -1) continue;
    // Opened for the other direction: reading standard output or writing standard input fails.
    const int standIn = ::_open("NUL", fd == 0 ? _O_WRONLY : _O_RDONLY);
    if (standIn >= 0 && standIn != fd) {
      (void)::_dup2(standIn, fd);
      (void)::_close(standIn);
    }
  }
  // Names and messages are UTF-8: a console shows them as such while the program runs.
  consoleOutputCodePage = ::GetConsoleOutputCP();  // 0: no console
  if (consoleOutputCodePage != 0 && consoleOutputCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8) != 0) {
    (void)std::atexit(restoreConsoleOutputCodePage);
  } else {
    consoleOutputCodePage = 0;
  }
  // Binary streams: a CSV's CR LF must not become CR CR LF.
  (void)::_setmode(1, _O_BINARY);
  (void)::_setmode(2, _O_BINARY);
  (void)::_setmode(0, _O_BINARY);
  (void)::SetConsoleCtrlHandler(endOnConsoleEvent, TRUE);
}

namespace {
volatile std::sig_atomic_t* interruptFlag = nullptr;
// Called on a thread of its own: it only sets the flag; the program's loop does the rest.
BOOL WINAPI onConsoleEvent(DWORD) {
  if (interruptFlag == nullptr) return FALSE;
  *interruptFlag = 1;
  return TRUE;
}
}  // namespace

void catchInterrupts(volatile std::sig_atomic_t& interrupted) {
  interruptFlag = &interrupted;
  (void)::SetConsoleCtrlHandler(endOnConsoleEvent, FALSE);
  (void)::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void ignoreBrokenPipes() {}

}  // namespace velmora4
