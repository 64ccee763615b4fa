// SPDX-License-Identifier: GPL-3.0-or-later
// The floor the benchmarks set the decoders against: a file read in 1 MiB blocks with read()
// and scanned for FEND (0xC0) with memchr, nothing else.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace velmora4::bench {

// The FENDs of the file; 0 when it cannot be read.
inline std::size_t fendScan(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  std::vector<unsigned char> block(std::size_t{1} << 20);
  std::size_t fends = 0;
  for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;) {
    const unsigned char* p = block.data();
    const unsigned char* end = p + n;
    while ((p = static_cast<const unsigned char*>(std::memchr(p, 0xC0, static_cast<std::size_t>(end - p))))) {
      ++fends;
      ++p;
    }
  }
  ::close(fd);
  return fends;
}

}  // namespace velmora4::bench
