// The record table's storage and the text conversion its texts need.
#include "decoder/record_table.h"

#include <algorithm>
#include <new>

#include "io/aligned_memory.h"

namespace velmora4 {

void RecordColumns::truncate(int n) {
  size_ = static_cast<std::size_t>(std::clamp(n, 0, size()));
  if (size_ == 0) {  // a new run: the memory of a long one goes back
    for (auto& column : columns_) column.reset();
    capacity_ = 0;
    sources_ = {};
    stampOf_ = {};
    stamps_ = {};
    return;
  }
  sources_.resize(size_);
  stampOf_.resize(size_);
  stamps_.resize(size_ == 0 ? 0 : stampOf_.back() + 1);
}

void RecordColumns::FreeColumn::operator()(double* p) const { freeLargeBlock(p); }

RecordColumns::Column RecordColumns::allocateColumn(std::size_t capacity) {
  return Column(static_cast<double*>(allocateLargeBlock(capacity * sizeof(double))));
}

bool RecordColumns::grow(std::size_t capacity) {
  std::array<Column, kFieldCount> wider;
  for (auto& column : wider) {
    column = allocateColumn(capacity);  // not zeroed: room stays untouched
    if (!column) return false;
  }
  try {
    sources_.reserve(capacity);
    stampOf_.reserve(capacity);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    std::copy_n(columns_[f].get(), size_, wider[f].get());
    columns_[f] = std::move(wider[f]);
  }
  capacity_ = capacity;
  return true;
}

bool RecordColumns::reserve(int n) {
  const auto wanted = static_cast<std::size_t>(std::max(n, 0));
  return wanted <= capacity_ || grow(wanted);
}

bool RecordColumns::roomForOneMore() {
  return size_ < capacity_ || grow(std::max<std::size_t>(1024, capacity_ * 2)) || grow(capacity_ + 1024);
}

bool RecordColumns::append(const TelemetryRecord& record) {
  if (!roomForOneMore()) return false;
  for (std::size_t i = 0; i < kFieldCount; ++i) columns_[i][size_] = record.values[i];
  ++size_;
  std::array<char, kSourceLength> source{};
  std::copy_n(record.source.begin(), std::min(record.source.size(), source.size()), source.begin());
  sources_.push_back(source);
  if (stamps_.empty() || stamps_.back() != record.stamp) stamps_.push_back(record.stamp);
  stampOf_.push_back(static_cast<std::uint32_t>(stamps_.size() - 1));
  return true;
}

void RecordColumns::copyRecord(int n, TelemetryRecord& into) const {
  const auto i = static_cast<std::size_t>(n - 1);
  for (std::size_t f = 0; f < columns_.size(); ++f) into.values[f] = columns_[f][i];
  into.source.assign(source(n));
  into.stamp.assign(stamp(n));
}

TelemetryRecord RecordColumns::record(int n) const {
  TelemetryRecord r;
  copyRecord(n, r);
  return r;
}

std::string latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char c : latin1) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

}  // namespace velmora4
