// SPDX-License-Identifier: GPL-3.0-or-later
// Windows gives a process as many files as it asks for, and has no signals for a full disk or
// a closed pipe: a write there fails and says so. What is left is a closed standard stream.
#include "io/process.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace velmora4 {

void allowManyOpenFiles() {
  // The C runtime's own table of descriptors is what is bounded: 512 by default.
  (void)::_setmaxstdio(8192);
}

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
  // Binary streams: a CSV's CR LF must not become CR CR LF.
  (void)::_setmode(1, _O_BINARY);
  (void)::_setmode(2, _O_BINARY);
  (void)::_setmode(0, _O_BINARY);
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
  (void)::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void ignoreBrokenPipes() {}

}  // namespace velmora4
