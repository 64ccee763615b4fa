// SPDX-License-Identifier: GPL-3.0-or-later
// Reads with plain POSIX calls, so a FIFO can be opened without waiting for a writer.
#include "io/text_file.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora4 {

TextFileStart readTextFileStart(const std::string& path, std::size_t limit) {
  TextFileStart file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    file.error = std::strerror(errno);
    return file;
  }
  file.opened = true;
  file.text.resize(limit + 1);  // one byte more tells a longer file
  std::size_t size = 0;
  while (size < file.text.size()) {
    const ssize_t n = ::read(fd, file.text.data() + size, file.text.size() - size);
    if (n < 0 && errno == EINTR) continue;
    // A pipe whose writer has not written yet: waited for until it writes or closes. An
    // interrupt ends the wait as a failure, so Ctrl+C is not held up by a stalled writer.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, -1) >= 0) continue;
    }
    if (n < 0) {
      // A folder opens but does not read: it is no file, not an empty one.
      file.opened = false;
      file.error = std::strerror(errno);
      file.text.clear();
      ::close(fd);
      return file;
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  file.cut = size > limit;
  file.text.resize(file.cut ? limit : size);
  return file;
}

}  // namespace velmora4
