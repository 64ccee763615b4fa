// SPDX-License-Identifier: GPL-3.0-or-later
// See log_file.h. A descriptor without a stream buffer: each write reaches the kernel before
// write() returns, so nothing waits in memory when the program ends or the disk fills.
#include "io/log_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace velmora4 {

LogFile::LogFile(std::string path) : path_(std::move(path)) {
  // Non-blocking only while opening: a FIFO nobody reads must not hold the program up.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = std::strerror(errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error_ = std::strerror(errno);
    ::close(fd);
    return;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  regular_ = S_ISREG(st.st_mode);
}

namespace {

// A pipe or FIFO whose reader has gone would end the process with SIGPIPE and no word; while
// the log is written the signal is held, so the write fails with EPIPE and that is told. A
// SIGPIPE this write raised is taken back; one that was pending before is left as it was.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    held_ = pthread_sigmask(SIG_BLOCK, &pipe_, &before_) == 0;
  }
  ~PipeSignalHeld() {
    if (!held_) return;
    sigset_t pending;
    if (!wasPending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{};
      while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t before_{};
  bool wasPending_ = false;
  bool held_ = false;
};

}  // namespace

LogFile::Written LogFile::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return {0, std::strerror(EBADF)};
  std::optional<PipeSignalHeld> held;
  if (!regular_) held.emplace();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {done, std::strerror(errno)};
    if (n == 0) return {done, std::strerror(EIO)};  // no progress and no reason: never loop on it
    done += static_cast<std::size_t>(n);
  }
  return {done, {}};
}

std::uint64_t LogFile::size() const {
  struct stat st {};
  if (fd_ < 0 || !regular_ || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

std::string LogFile::cutTo(std::uint64_t size) {
  if (fd_ < 0) return std::strerror(EBADF);
  if (!regular_) return {};
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return std::strerror(errno);
  }
  return {};
}

std::string LogFile::close() {
  if (fd_ < 0) return {};
  // Never retried: the descriptor is gone either way, and a retry could close another's.
  return ::close(std::exchange(fd_, -1)) == 0 ? std::string() : std::strerror(errno);
}

}  // namespace velmora4
