// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX descriptors rather than streams: a FIFO must open without blocking, and waiting for
// data must be interruptible in slices, neither of which a stdio stream allows.
#include "io/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace velmora4 {
namespace {

// With a keepWaiting callback, an idle wait asks it about every 20 ms.
constexpr int kWaitSliceMs = 20;

// Two names for one file match on device and inode; a character device is flagged as such.
FileIdentity identityFrom(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), S_ISCHR(st.st_mode)};
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identityFrom(st);
}

std::optional<FileIdentity> standardOutputIdentity() {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0) return std::nullopt;
  return identityFrom(st);
}

std::optional<FileIdentity> standardErrorIdentity() {
  struct stat st {};
  if (::fstat(STDERR_FILENO, &st) != 0) return std::nullopt;
  return identityFrom(st);
}

std::vector<std::string> expandedInputNames(const std::vector<std::string>& names) { return names; }

// The first input that is the same file as `path`, or nothing when `path` cannot be looked up or
// no input matches.
std::optional<std::string> inputNamedBy(const std::string& path, const std::vector<std::string>& inputs) {
  const std::optional<FileIdentity> target = identityOf(path);
  if (!target) return std::nullopt;
  for (const std::string& input : inputs) {
    // "-" is whatever the shell gave as standard input: "< run.kss" makes it that file.
    struct stat st {};
    // An input that cannot be looked up gives nothing, which never equals the found target, so it
    // is skipped.
    const std::optional<FileIdentity> read =
        input == kStandardInputName ? (::fstat(STDIN_FILENO, &st) == 0 ? std::optional(identityFrom(st)) : std::nullopt)
                                    : identityOf(input);
    if (read == target) return input;
  }
  return std::nullopt;
}

// Standard input is used as given and not owned, so close() leaves it open; a named file is opened
// non-blocking so that a FIFO with no writer does not hold up open().
InputFile::InputFile(std::string path) : path_(std::move(path)) {
  int fd = -1;
  if (path_ == kStandardInputName) {
    fd = STDIN_FILENO;
  } else {
    fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error_ = std::strerror(errno);
      return;
    }
    owned_ = true;
    // Reads wait for data after a poll() says it is there, so blocking reads never block.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error_ = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error_ = std::strerror(EISDIR);
  }
  // On failure fd_ stays -1: isOpen() is false and read() reports error_.
  if (!error_.empty()) {
    if (owned_) ::close(fd);
    owned_ = false;
    return;
  }
  fd_ = fd;
  // Pipes, terminals and devices are polled before each read; a regular file is read at once.
  waitable_ = !S_ISREG(st.st_mode);
}

void InputFile::close() {
  if (fd_ >= 0 && owned_) ::close(fd_);
  fd_ = -1;
  owned_ = false;
}

std::optional<FileIdentity> InputFile::identity() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return identityFrom(st);
}

// Only an owned regular file still at offset 0 has a size to trust; standard input or a file
// already read from gives nothing.
std::optional<std::uint64_t> InputFile::regularFileSize() const {
  struct stat st {};
  if (fd_ < 0 || !owned_ || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (::lseek(fd_, 0, SEEK_CUR) != 0) return std::nullopt;  // not read from its start
  return static_cast<std::uint64_t>(st.st_size);
}

// Size 0 means end of input. Without a callback the poll waits forever; with one, an empty or
// interrupted slice asks it, and false ends the read as stopped.
InputFile::ReadResult InputFile::read(std::span<std::uint8_t> buffer, const std::function<bool()>& keepWaiting) {
  ReadResult result;
  if (fd_ < 0) {
    result.error = error_.empty() ? std::strerror(EBADF) : error_;
    return result;
  }
  for (;;) {
    if (waitable_) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, keepWaiting ? kWaitSliceMs : -1);
      if (ready < 0 && errno != EINTR) {
        result.error = std::strerror(errno);
        return result;
      }
      if (ready <= 0) {
        if (keepWaiting && !keepWaiting()) {
          result.stopped = true;
          return result;
        }
        continue;
      }
    }
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) {
      result.size = static_cast<std::size_t>(n);
      bytesRead_ += result.size;
      return result;
    }
    // An interrupted or not-yet-ready read is tried again rather than told.
    if (errno == EINTR || errno == EAGAIN) continue;
    result.error = std::strerror(errno);
    return result;
  }
}

// pread leaves the file offset untouched, so this does not disturb read(); it loops until the
// buffer is full, and input that ends early is an error. Empty on success.
std::string InputFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  std::uint8_t* out = buffer.data();
  std::size_t n = buffer.size();
  while (n > 0) {
    const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    if (got == 0) return "the file became shorter while it was read";
    out += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return {};
}

}  // namespace velmora4
