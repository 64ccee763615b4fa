// SPDX-License-Identifier: GPL-3.0-or-later
// A live run's log: appended to, never replaced, and written straight to the kernel, so that
// a failed write is known at once and what the log holds is known to the byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace velmora4 {

class LogFile {
 public:
  // Opens `path` for appending, creating it when missing: an earlier log of that name is never
  // lost. A FIFO without a reader is refused rather than waited for.
  explicit LogFile(std::string path);
  ~LogFile();
  LogFile(LogFile&& other) noexcept;
  LogFile& operator=(LogFile&& other) noexcept;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  [[nodiscard]] const std::string& error() const { return error_; }  // why it did not open

  struct Written {
    std::size_t bytes = 0;  // how many landed, from the first on
    std::string error;      // why not all of them; empty when all did
  };
  // Writes every byte, or says why not and how many landed first. A full disk may take part
  // of a write without a word and refuse the next, so a short write is not the end.
  [[nodiscard]] Written write(std::span<const std::uint8_t> bytes);
  // The file's size; 0 for what has none (a device, a pipe).
  [[nodiscard]] std::uint64_t size() const;
  // Cuts a regular file back to `size` bytes; what has no size is left alone. Empty when
  // done, else why not.
  [[nodiscard]] std::string cutTo(std::uint64_t size);
  // Closes it; empty when that went well, else why not (some file systems tell a failed
  // write only here).
  [[nodiscard]] std::string close();

 private:
  std::string path_;
  std::string error_;
  int fd_ = -1;
  bool regular_ = false;
};

}  // namespace velmora4
