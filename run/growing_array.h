// SPDX-License-Identifier: GPL-3.0-or-later
// An array of plain values that grows at its end without copying what it holds where the system
// can avoid it: realloc() moves a large block by remapping its pages (Linux), where a vector
// would copy hundreds of megabytes at each doubling, a wait that an interrupt would share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>

namespace velmora4 {

template <typename T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  GrowingArray() = default;
  ~GrowingArray() { std::free(data_); }
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  [[nodiscard]] std::span<T> span() { return {data_, size_}; }
  [[nodiscard]] std::span<const T> span() const { return {data_, size_}; }

  // Room for `count` values in all; std::bad_alloc when there is no memory for it.
  void reserve(std::size_t count) {
    if (count <= capacity_) return;
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* grown = std::realloc(static_cast<void*>(data_), count * sizeof(T));
    if (!grown) throw std::bad_alloc();
    data_ = static_cast<T*>(grown);
    capacity_ = count;
  }
  // New values are zero bytes.
  void resize(std::size_t count) {
    if (count > capacity_) reserve(std::max(count, 2 * capacity_));
    if (count > size_) std::memset(static_cast<void*>(data_ + size_), 0, (count - size_) * sizeof(T));
    size_ = count;
  }
  void append(std::span<const T> values) {
    if (values.empty()) return;
    const std::size_t at = size_;
    resize(size_ + values.size());
    std::memcpy(static_cast<void*>(data_ + at), values.data(), values.size() * sizeof(T));
  }
  void push_back(const T& value) { append(std::span(&value, 1)); }
  // Gives back the room beyond the values, where the system takes it.
  void shrinkToFit() {
    if (size_ == capacity_ || size_ == 0) return;
    if (void* shrunk = std::realloc(static_cast<void*>(data_), size_ * sizeof(T))) {
      data_ = static_cast<T*>(shrunk);
      capacity_ = size_;
    }
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace velmora4
