// SPDX-License-Identifier: GPL-3.0-or-later
// What a live log does alike on every platform; the system calls are in posix/ and win32/.
#include "io/log_file.h"

#include <utility>

namespace velmora4 {

LogFile::~LogFile() { (void)close(); }

LogFile::LogFile(LogFile&& other) noexcept
    : path_(std::move(other.path_)),
      error_(std::move(other.error_)),
      fd_(std::exchange(other.fd_, -1)),
      regular_(other.regular_) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
    fd_ = std::exchange(other.fd_, -1);
    regular_ = other.regular_;
  }
  return *this;
}

}  // namespace velmora4
