// SPDX-License-Identifier: GPL-3.0-or-later
// A growable array of plain values in large blocks: past a few megabytes it lies on huge pages,
// where the first touch of a page costs one fault per 2 MB instead of one per 4 KB, and growing
// it leaves the new room untouched (not zeroed) until it is written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "io/aligned_memory.h"

namespace velmora4 {

template <typename T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] T* data() { return block_.get(); }
  [[nodiscard]] const T* data() const { return block_.get(); }
  [[nodiscard]] T& operator[](std::size_t i) { return block_[i]; }
  [[nodiscard]] const T& operator[](std::size_t i) const { return block_[i]; }
  [[nodiscard]] T* begin() { return data(); }
  [[nodiscard]] T* end() { return data() + size_; }
  [[nodiscard]] const T* begin() const { return data(); }
  [[nodiscard]] const T* end() const { return data() + size_; }
  [[nodiscard]] std::size_t bytesHeld() const { return capacity_ * sizeof(T); }

  // n elements; those beyond the old size are not initialised. False, and the array as it was,
  // when the memory cannot be had.
  bool resize(std::size_t n) {
    if (!reserve(n)) return false;
    size_ = n;
    return true;
  }
  // Room for n elements; growing, at least twice the room there was, so that adding one at a
  // time costs a copy only now and then.
  bool reserve(std::size_t n) {
    if (n <= capacity_) return true;
    n = std::max(n, capacity_ * 2);
    std::unique_ptr<T[], Free> wider(static_cast<T*>(allocateLargeBlock(n * sizeof(T))));
    if (!wider) return false;
    if (size_ > 0) std::memcpy(static_cast<void*>(wider.get()), block_.get(), size_ * sizeof(T));
    block_ = std::move(wider);
    capacity_ = n;
    return true;
  }
  bool push_back(const T& value) {
    if (!resize(size_ + 1)) return false;
    block_[size_ - 1] = value;
    return true;
  }
  // Empty, with the memory given back.
  void clear() {
    block_.reset();
    size_ = 0;
    capacity_ = 0;
  }

 private:
  struct Free {
    void operator()(T* p) const { freeLargeBlock(p); }
  };
  std::unique_ptr<T[], Free> block_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace velmora4
