// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/stamp_store.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "decoder/stamp_time.h"

namespace velmora4 {
namespace {

// Lengths as 7-bit groups: one byte below 128, two for the rest of a frame's length.
std::size_t putLength(char* out, std::size_t n) {
  std::size_t k = 0;
  while (n >= 0x80) {
    out[k++] = static_cast<char>(0x80 | (n & 0x7F));
    n >>= 7;
  }
  out[k++] = static_cast<char>(n);
  return k;
}

std::size_t takeLength(const char*& p) {
  std::size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(*p++);
    n |= static_cast<std::size_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return n;
  }
}

}  // namespace

void StampStore::push_back(std::string_view stamp) {
  const std::size_t i = times_.size();
  std::size_t shared = 0;
  const bool restart = i % kRestartEvery == 0;
  if (!restart) {
    const std::size_t most = std::min(stamp.size(), last_.size());
    while (shared < most && stamp[shared] == last_[shared]) ++shared;
  }
  char lengths[2 * 10];
  std::size_t n = putLength(lengths, shared);
  n += putLength(lengths + n, stamp.size() - shared);
  const std::size_t at = text_.size();
  // All the room first, so that a store without memory is left as it was.
  if (!text_.reserve(at + n + stamp.size() - shared) || !times_.reserve(i + 1) ||
      (restart && !restarts_.reserve(restarts_.size() + 1))) {
    throw std::bad_alloc();
  }
  if (restart) (void)restarts_.push_back(at);
  (void)text_.resize(at + n + stamp.size() - shared);
  std::memcpy(text_.data() + at, lengths, n);
  // An empty stamp may have no data at all: memcpy from null is undefined, even of nothing.
  if (stamp.size() > shared) std::memcpy(text_.data() + at + n, stamp.data() + shared, stamp.size() - shared);
  last_.assign(stamp);
  const auto ms = stampMilliseconds(stamp);
  (void)times_.push_back(ms ? *ms : kNoTime);  // room was made above
}

std::string StampStore::operator[](std::size_t i) const {
  std::string text;
  const char* p = text_.data() + restarts_[i / kRestartEvery];
  for (std::size_t k = i - i % kRestartEvery; k <= i; ++k) {
    const std::size_t shared = takeLength(p);
    const std::size_t suffix = takeLength(p);
    text.resize(shared);
    text.append(p, suffix);
    p += suffix;
  }
  return text;
}

void StampStore::truncate(std::size_t n) {
  if (n >= times_.size()) return;
  if (n == 0) {
    clear();
    return;
  }
  // Walk to the end of entry n - 1 from its restart.
  last_ = (*this)[n - 1];
  const char* p = text_.data() + restarts_[(n - 1) / kRestartEvery];
  for (std::size_t k = (n - 1) - (n - 1) % kRestartEvery; k < n; ++k) {
    (void)takeLength(p);
    const std::size_t suffix = takeLength(p);
    p += suffix;
  }
  // Shrinking never fails.
  (void)text_.resize(static_cast<std::size_t>(p - text_.data()));
  (void)restarts_.resize((n - 1) / kRestartEvery + 1);
  (void)times_.resize(n);
}

void StampStore::clear() {
  text_.clear();
  restarts_.clear();
  times_.clear();
  last_.clear();
}

std::size_t StampStore::bytesHeld() const {
  return text_.bytesHeld() + restarts_.bytesHeld() + times_.bytesHeld();
}

}  // namespace velmora4
