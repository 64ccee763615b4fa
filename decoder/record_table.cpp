// SPDX-License-Identifier: GPL-3.0-or-later
// The record table's storage and the text conversion its texts need.
#include "decoder/record_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "decoder/field_catalogue.h"
#include "decoder/frame_fields.h"

#include "io/aligned_memory.h"

namespace velmora4 {

void RecordColumns::truncate(int n) {
  // The summaries are cut to the records kept, so that none describe a record that is gone.
  size_ = static_cast<std::size_t>(std::clamp(n, 0, size()));
  summaries_.truncate(size_);
  if (size_ == 0) {  // a new run: the memory of a long one goes back
    frames_.reset();
    stampOf_.reset();
    capacity_ = 0;
    stamps_.clear();
    return;
  }
  // Stamp indices only rise along the records, because append adds stamps and never reuses an
  // earlier one; so the last kept record's index bounds them all. For indices 0, 0, 1, keeping 2
  // records keeps 1 stamp.
  stamps_.truncate(stampOf_[size_ - 1] + std::size_t{1});
}

void RecordColumns::FreeBlock::operator()(void* p) const { freeLargeBlock(p); }

bool RecordColumns::grow(std::size_t capacity) {
  // The limit set by limitGrowth makes growth fail here, just as a failed allocation does.
  if (capacity > growthLimit_) return false;
  // Not zeroed: room stays untouched until a record is written to it.
  std::unique_ptr<std::uint8_t[], FreeBlock> frames(
      static_cast<std::uint8_t*>(allocateLargeBlock(capacity * kTelemetryFrameLength)));
  std::unique_ptr<std::uint32_t[], FreeBlock> stampOf(
      static_cast<std::uint32_t*>(allocateLargeBlock(capacity * sizeof(std::uint32_t))));
  // On failure, whichever block was allocated is freed, and the old blocks, size and capacity stay
  // as they were.
  if (!frames || !stampOf) return false;
  if (size_ > 0) {
    std::memcpy(frames.get(), frames_.get(), size_ * kTelemetryFrameLength);
    std::memcpy(stampOf.get(), stampOf_.get(), size_ * sizeof(std::uint32_t));
  }
  // The old blocks are freed by moving the new ones in, after their records have been copied.
  frames_ = std::move(frames);
  stampOf_ = std::move(stampOf);
  capacity_ = capacity;
  return true;
}

bool RecordColumns::reserve(int n) {
  const auto wanted = static_cast<std::size_t>(std::max(n, 0));
  return wanted <= capacity_ || grow(wanted);
}

bool RecordColumns::roomForOneMore() {
  // Growth doubles, starting from at least 1024 records; if doubling fails, 1024 more are tried.
  // From 4096 records that is 8192, else 5120.
  return size_ < capacity_ || grow(std::max<std::size_t>(1024, capacity_ * 2)) || grow(capacity_ + 1024);
}

bool RecordColumns::append(std::span<const std::uint8_t, kTelemetryFrameLength> frame, std::string_view stamp) {
  if (!roomForOneMore()) return false;
  try {
    // Successive records with the same stamp share one entry. A stamp store without memory throws
    // before it changes, so returning here leaves the table unchanged.
    if (stamps_.empty() || stamps_.back() != stamp) stamps_.push_back(stamp);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memcpy(frames_.get() + size_ * kTelemetryFrameLength, frame.data(), kTelemetryFrameLength);
  // The record points at the newest distinct stamp, which is its own.
  stampOf_[size_] = static_cast<std::uint32_t>(stamps_.size() - 1);
  ++size_;
  return true;
}

void RecordColumns::replaceFrame(int n, std::span<const std::uint8_t, kTelemetryFrameLength> frame) {
  std::memcpy(frames_.get() + static_cast<std::size_t>(n - 1) * kTelemetryFrameLength, frame.data(),
              kTelemetryFrameLength);
  // The summaries from record n on are stale, so they are cut there and rebuilt by the next
  // question.
  summaries_.truncate(static_cast<std::size_t>(n - 1));
}

double RecordColumns::value(int n, int field) const {
  return fieldValue(frameAt(n), FieldCatalogue[static_cast<std::size_t>(field)]);
}

// The summaries are only extended over records not yet summarized, up to size_.
void RecordColumns::summarize(unsigned threads) const { summaries_.extend(frames_.get(), size_, threads); }

RowExtremes RecordColumns::extremes(int field, int first, int last) const {
  summarize();
  // last is clamped to the records held; first is passed on as given.
  return summaries_.extremes(frames_.get(), field, first, std::min(last, size()));
}

int RecordColumns::nearestOutside(int field, double low, double high, int from, bool forward, int last) const {
  summarize();
  const auto count = static_cast<std::size_t>(std::clamp(last, 0, size()));
  return summaries_.nearestOutside(frames_.get(), count, field, low, high, from, forward);
}

RowTotals RecordColumns::totals(int field, int first, int last) const {
  summarize();
  return summaries_.totals(frames_.get(), field, first, std::min(last, size()));
}

void RecordColumns::copyRecord(int n, TelemetryRecord& into) const {
  decodeFields(frameAt(n), into.values.data());
  into.source.assign(source(n));
  into.stamp = stamp(n);
}

TelemetryRecord RecordColumns::record(int n) const {
  TelemetryRecord r;
  copyRecord(n, r);
  return r;
}

std::size_t RecordColumns::bytesHeldBesideFrames() const { return summaries_.bytesHeld() + stamps_.bytesHeld(); }

std::string latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char c : latin1) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      // A byte of 0x80 or above becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

}  // namespace velmora4
