// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/process.h"

#include <clocale>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>

namespace velmora4 {

// Skips argv[0], the program's own name, whenever there is one; with argc 0 the range is empty and
// no argument is returned.
std::vector<std::string> programArguments(int argc, char** argv) {
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

std::string userDecimalSeparator() {
  const std::lconv* conventions = std::localeconv();
  // Falls back to "." when the locale gives no decimal point or an empty one.
  return conventions && conventions->decimal_point && *conventions->decimal_point ? conventions->decimal_point : ".";
}

const char* executableSuffix() { return ""; }

const char* decimalSeparatorOrigin() { return "the locale (LC_NUMERIC)"; }

std::string standardOutputFailureText(int error) { return std::strerror(error); }

// Raises the soft limit on open descriptors up to the hard limit; if setrlimit fails, the old
// limit simply stays.
void allowManyOpenFiles() {
  if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &files);
  }
}

// A standard descriptor found closed (EBADF) gets /dev/null in its place, so a file opened later
// cannot take number 0, 1 or 2; SIGXFSZ is then ignored, so a write beyond the file-size limit
// fails with EFBIG instead of ending the process.
void settleProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened for the other direction: reading standard output or writing standard input fails.
    const int standIn = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    // When open itself returned fd, the gap is already filled by that descriptor, which must stay
    // open.
    if (standIn >= 0 && standIn != fd) {
      (void)dup2(standIn, fd);
      (void)close(standIn);
    }
  }
  (void)std::signal(SIGXFSZ, SIG_IGN);
}

namespace {
volatile std::sig_atomic_t* interruptFlag = nullptr;
// Only sets the flag, an async-signal-safe step; the program checks it later.
void onInterrupt(int) {
  if (interruptFlag != nullptr) *interruptFlag = 1;
}
}  // namespace

// The flag must outlive the handlers, which keep its address.
void catchInterrupts(volatile std::sig_atomic_t& interrupted) {
  interruptFlag = &interrupted;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) (void)std::signal(signal, onInterrupt);
}

void ignoreBrokenPipes() { (void)std::signal(SIGPIPE, SIG_IGN); }

}  // namespace velmora4
