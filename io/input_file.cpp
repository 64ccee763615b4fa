// SPDX-License-Identifier: GPL-3.0-or-later
// What input files do alike on every platform; the system calls are in posix/ and win32/.
#include "io/input_file.h"

#include <utility>

namespace velmora4 {

InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      error_(std::move(other.error_)),
      fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      waitable_(other.waitable_),
      bytesRead_(other.bytesRead_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
    waitable_ = other.waitable_;
    bytesRead_ = other.bytesRead_;
  }
  return *this;
}

}  // namespace velmora4
