#include "decoder/field_summaries.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "decoder/field_catalogue.h"
#include "decoder/frame_fields.h"

namespace velmora4 {
namespace {

constexpr float kNone = std::numeric_limits<float>::infinity();

// Walks the rows of a range in order, a row or a summarised block at a time, keeping the
// extremes and where they first came, as a chart column gathers them row by row.
class ExtremesWalk {
 public:
  void value(float r) {
    if (std::isfinite(r)) {
      part(r, r, true);
    } else {
      ++part_;
    }
  }
  // A part whose extremes are lo and hi (lo > hi: it holds no number), and whether its minimum
  // came first.
  void part(float lo, float hi, bool loFirst) {
    if (lo > hi) {
      ++part_;
      return;
    }
    const bool newMin = !finite_ || lo < min_;
    const bool newMax = !finite_ || hi > max_;
    if (newMin) {
      min_ = lo;
      minPart_ = part_;
    }
    if (newMax) {
      max_ = hi;
      maxPart_ = part_;
    }
    if (newMin && newMax) samePartMinFirst_ = loFirst;
    finite_ = true;
    ++part_;
  }
  [[nodiscard]] bool finite() const { return finite_; }
  [[nodiscard]] float min() const { return finite_ ? min_ : kNone; }
  [[nodiscard]] float max() const { return finite_ ? max_ : -kNone; }
  [[nodiscard]] bool minFirst() const { return minPart_ == maxPart_ ? samePartMinFirst_ : minPart_ < maxPart_; }

 private:
  float min_ = 0;
  float max_ = 0;
  bool finite_ = false;
  std::size_t part_ = 0;
  std::size_t minPart_ = 0;
  std::size_t maxPart_ = 0;
  bool samePartMinFirst_ = true;
};

const std::uint8_t* frameAt(const std::uint8_t* frames, std::size_t row0) {
  return frames + row0 * static_cast<std::size_t>(kTelemetryFrameLength);
}

}  // namespace

void FieldSummaries::Totals::add(const Totals& other) {
  numbers += other.numbers;
  ones += other.ones;
  zeros += other.zeros;
  wholeSum += other.wholeSum;
  sum.add(other.sum);
}

// One block of every field. The loop runs field by field over the block's 64 frames, which
// stay in the nearest cache meanwhile.
void FieldSummaries::summarizeBlock(const std::uint8_t* frames, std::size_t block, std::array<Totals, kFieldCount>& open) {
  const std::uint8_t* first = frameAt(frames, block * kBlock);
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    const FieldDescriptor& d = FieldCatalogue[f];
    ExtremesWalk walk;
    Totals& t = open[f];
    const std::uint8_t* own = first;
    for (std::size_t k = 0; k < kBlock; ++k, own += kTelemetryFrameLength) {
      const float r = fieldReading(own, d);
      walk.value(r);
      if (!std::isfinite(r)) continue;
      ++t.numbers;
      const double v = scaledValue(d, static_cast<double>(r));
      t.ones += v == 1 ? 1u : 0u;
      t.zeros += v == 0 ? 1u : 0u;
      if (d.reading == FieldReading::Single) {
        t.sum.add(v);
      } else {
        t.wholeSum += static_cast<std::int64_t>(r);
      }
    }
    blockExtremes_[f][block] = {walk.min(), walk.max()};
    blockMinFirst_[f][block] = walk.minFirst() ? 1 : 0;
  }
}

void FieldSummaries::closeGroup(std::size_t group, std::array<Totals, kFieldCount>& open) {
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    ExtremesWalk walk;
    for (std::size_t b = group * kBlocksPerGroup; b < (group + 1) * kBlocksPerGroup; ++b) {
      walk.part(blockExtremes_[f][b].min, blockExtremes_[f][b].max, blockMinFirst_[f][b] != 0);
    }
    groups_[f][group] = {{walk.min(), walk.max()}, walk.minFirst(), open[f]};
    open[f] = {};
  }
}

void FieldSummaries::extend(const std::uint8_t* frames, std::size_t count, unsigned threads) {
  const std::size_t blocks = count / kBlock;
  if (blocks <= blocks_) return;
  const std::size_t groups = blocks / kBlocksPerGroup;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    blockExtremes_[f].resize(blocks);
    blockMinFirst_[f].resize(blocks);
    groups_[f].resize(groups);
  }
  // The group already begun, then whole groups (on several threads when there are many), then
  // the blocks of the group that is not whole yet.
  std::size_t b = blocks_;
  for (; b < blocks && b % kBlocksPerGroup != 0; ++b) {
    summarizeBlock(frames, b, open_);
    if ((b + 1) % kBlocksPerGroup == 0) closeGroup(b / kBlocksPerGroup, open_);
  }
  const std::size_t firstWhole = b / kBlocksPerGroup;
  const auto wholeGroups = [&](std::size_t from, std::size_t to) {
    std::array<Totals, kFieldCount> open{};
    for (std::size_t g = from; g < to; ++g) {
      for (std::size_t k = g * kBlocksPerGroup; k < (g + 1) * kBlocksPerGroup; ++k) summarizeBlock(frames, k, open);
      closeGroup(g, open);
    }
  };
  const std::size_t whole = groups > firstWhole ? groups - firstWhole : 0;
  const unsigned workers = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(std::max<std::size_t>(whole / 4, 1)));
  std::vector<std::thread> helpers;
  for (unsigned w = 1; w < workers; ++w) {
    helpers.emplace_back(wholeGroups, firstWhole + whole * w / workers, firstWhole + whole * (w + 1) / workers);
  }
  wholeGroups(firstWhole, firstWhole + whole / workers);
  for (std::thread& t : helpers) t.join();
  for (b = std::max(b, groups * kBlocksPerGroup); b < blocks; ++b) summarizeBlock(frames, b, open_);
  blocks_ = blocks;
}

void FieldSummaries::truncate(std::size_t count) {
  // Back to the start of a group: its totals are gathered again from its blocks' frames.
  std::size_t blocks = std::min(blocks_, count / kBlock);
  if (blocks == blocks_) return;
  blocks = blocks / kBlocksPerGroup * kBlocksPerGroup;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    blockExtremes_[f].resize(blocks);
    blockMinFirst_[f].resize(blocks);
    groups_[f].resize(blocks / kBlocksPerGroup);
    open_[f] = {};
    if (blocks == 0) {
      blockExtremes_[f].shrink_to_fit();
      blockMinFirst_[f].shrink_to_fit();
      groups_[f].shrink_to_fit();
    }
  }
  blocks_ = blocks;
}

std::size_t FieldSummaries::bytesHeld() const {
  std::size_t bytes = 0;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    bytes += blockExtremes_[f].capacity() * sizeof(Extremes) + blockMinFirst_[f].capacity() +
             groups_[f].capacity() * sizeof(Group);
  }
  return bytes;
}

RowExtremes FieldSummaries::extremes(const std::uint8_t* frames, int field, int first, int last) const {
  const auto f = static_cast<std::size_t>(field);
  const FieldDescriptor& d = FieldCatalogue[f];
  ExtremesWalk walk;
  if (first >= 1 && last >= first) {
    const auto end = static_cast<std::size_t>(last);  // 0-based, exclusive
    const std::size_t groups = groups_[f].size();
    for (auto r = static_cast<std::size_t>(first - 1); r < end;) {
      if (r % kGroup == 0 && r / kGroup < groups && r + kGroup <= end) {
        const Group& g = groups_[f][r / kGroup];
        walk.part(g.extremes.min, g.extremes.max, g.minFirst);
        r += kGroup;
      } else if (r % kBlock == 0 && r / kBlock < blocks_ && r + kBlock <= end) {
        const std::size_t b = r / kBlock;
        walk.part(blockExtremes_[f][b].min, blockExtremes_[f][b].max, blockMinFirst_[f][b] != 0);
        r += kBlock;
      } else {
        walk.value(fieldReading(frameAt(frames, r), d));
        ++r;
      }
    }
  }
  RowExtremes out;
  out.finite = walk.finite();
  if (out.finite) {
    out.min = scaledValue(d, static_cast<double>(walk.min()));
    out.max = scaledValue(d, static_cast<double>(walk.max()));
    out.minFirst = walk.minFirst();
  }
  return out;
}

RowTotals FieldSummaries::totals(const std::uint8_t* frames, int field, int first, int last) const {
  const auto f = static_cast<std::size_t>(field);
  const FieldDescriptor& d = FieldCatalogue[f];
  RowTotals out;
  if (first < 1 || last < first) return out;
  ExtremesWalk walk;
  Totals t;
  const auto end = static_cast<std::size_t>(last);
  const std::size_t groups = groups_[f].size();
  for (auto r = static_cast<std::size_t>(first - 1); r < end;) {
    if (r % kGroup == 0 && r / kGroup < groups && r + kGroup <= end) {
      const Group& g = groups_[f][r / kGroup];
      walk.part(g.extremes.min, g.extremes.max, g.minFirst);
      t.add(g.totals);
      r += kGroup;
      continue;
    }
    const float reading = fieldReading(frameAt(frames, r), d);
    ++r;
    walk.value(reading);
    if (!std::isfinite(reading)) continue;
    ++t.numbers;
    const double v = scaledValue(d, static_cast<double>(reading));
    t.ones += v == 1 ? 1u : 0u;
    t.zeros += v == 0 ? 1u : 0u;
    if (d.reading == FieldReading::Single) {
      t.sum.add(v);
    } else {
      t.wholeSum += static_cast<std::int64_t>(reading);
    }
  }
  out.frames = static_cast<std::size_t>(last - first + 1);
  out.numbers = t.numbers;
  out.on = t.ones;
  out.off = t.zeros;
  if (t.numbers > 0) {
    out.min = scaledValue(d, static_cast<double>(walk.min()));
    out.max = scaledValue(d, static_cast<double>(walk.max()));
    // Whole-numbered readings: their exact sum, divided once, gives the mean rounded once.
    out.mean = d.reading == FieldReading::Single
                   ? t.sum.value() / static_cast<double>(t.numbers)
                   : static_cast<double>(t.wholeSum) / (d.divisor / d.factor * static_cast<double>(t.numbers));
  }
  return out;
}

}  // namespace velmora4
