// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the system's reason for a stream's first failed write from the moment it failed: a
// program tells the failure later, when errno has long been overwritten by other calls (a
// connect in progress, a check of the terminal).
#pragma once

#include <ostream>
#include <streambuf>

namespace velmora4 {

// Takes `stream`'s place between it and its buffer for the keeper's lifetime; every write
// still goes straight to that buffer.
class WriteFailureKeeper final : public std::streambuf {
 public:
  explicit WriteFailureKeeper(std::ostream& stream);
  ~WriteFailureKeeper() override;
  WriteFailureKeeper(const WriteFailureKeeper&) = delete;
  WriteFailureKeeper& operator=(const WriteFailureKeeper&) = delete;

  // The errno of the first write that failed; 0 while none has, or when it gave no reason.
  [[nodiscard]] int failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  void keep(bool failed);

  std::ostream& stream_;
  std::streambuf& target_;
  int failure_ = 0;
};

}  // namespace velmora4
