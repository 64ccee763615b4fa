#include "decoder/stamp_store.h"

#include <algorithm>

#include "decoder/stamp_time.h"

namespace velmora4 {
namespace {

// Lengths as 7-bit groups: one byte below 128, two for the rest of a frame's length.
void putLength(std::vector<char>& out, std::size_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<char>(0x80 | (n & 0x7F)));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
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
  if (i % kRestartEvery == 0) {
    restarts_.push_back(text_.size());
  } else {
    const std::size_t most = std::min(stamp.size(), last_.size());
    while (shared < most && stamp[shared] == last_[shared]) ++shared;
  }
  putLength(text_, shared);
  putLength(text_, stamp.size() - shared);
  text_.insert(text_.end(), stamp.begin() + static_cast<std::ptrdiff_t>(shared), stamp.end());
  last_.assign(stamp);
  const auto ms = stampMilliseconds(stamp);
  times_.push_back(ms ? *ms : kNoTime);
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
  text_.resize(static_cast<std::size_t>(p - text_.data()));
  restarts_.resize((n - 1) / kRestartEvery + 1);
  times_.resize(n);
}

void StampStore::clear() {
  text_ = {};
  restarts_ = {};
  times_ = {};
  last_.clear();
}

std::size_t StampStore::bytesHeld() const {
  return text_.capacity() + restarts_.capacity() * sizeof(std::uint64_t) + times_.capacity() * sizeof(std::int64_t);
}

}  // namespace velmora4
