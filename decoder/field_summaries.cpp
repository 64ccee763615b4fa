// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/field_summaries.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <limits>
#include <system_error>
#include <thread>

#include "decoder/field_catalogue.h"
#include "decoder/frame_fields.h"

namespace velmora4 {
namespace {

// Infinity marks "no number" in an extreme: a minimum starts at +inf and a maximum at -inf, so the
// first finite reading replaces both. A range that stays empty keeps min > max, which part() and
// within() read as holding no number.
constexpr float kNone = std::numeric_limits<float>::infinity();

// Walks the rows of a range in order, a row or a summarised block at a time, keeping the
// extremes and where they first came, as a chart column gathers them row by row.
class ExtremesWalk {
 public:
  // One row: a finite reading is a part whose two extremes are that reading. A NaN or infinity
  // only takes its place in the order, so parts that come later still count after it.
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
    // A part with no number, such as a block whose extremes stayed +inf and -inf, still advances
    // the position counter.
    if (lo > hi) {
      ++part_;
      return;
    }
    // The first finite part sets both extremes. Strict comparisons keep the earliest of equal
    // values, as noteExtremes does.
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
    // samePartMinFirst_ matters only when minPart_ equals maxPart_, which happens only when one
    // part brought both new extremes. For example, a block with its minimum at row 10 and its
    // maximum at row 3 passes loFirst false.
    if (newMin && newMax) samePartMinFirst_ = loFirst;
    finite_ = true;
    ++part_;
  }
  [[nodiscard]] bool finite() const { return finite_; }
  [[nodiscard]] float min() const { return finite_ ? min_ : kNone; }
  [[nodiscard]] float max() const { return finite_ ? max_ : -kNone; }
  // Extremes from different parts are ordered by part index. Extremes from the same part take that
  // part's own order.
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

// Frames lie back to back, kTelemetryFrameLength bytes each. row0 is 0-based.
const std::uint8_t* frameAt(const std::uint8_t* frames, std::size_t row0) {
  return frames + row0 * static_cast<std::size_t>(kTelemetryFrameLength);
}

}  // namespace

// The error that other's CarefulSum carries is added as well, so no rounding is lost when groups
// are combined.
void FieldSummaries::Totals::add(const Totals& other) {
  numbers += other.numbers;
  ones += other.ones;
  zeros += other.zeros;
  wholeSum += other.wholeSum;
  sum.add(other.sum);
}

namespace {

// The first row holding each extreme: strict comparisons keep the first of equal values.
inline void noteExtremes(float r, int k, float& mn, int& mnAt, float& mx, int& mxAt) {
  if (r < mn) {
    mn = r;
    mnAt = k;
  }
  if (r > mx) {
    mx = r;
    mxAt = k;
  }
}

// One field over one block, with the field's layout known when compiled: the loops that run
// over every record of a run at open.
template <std::size_t I>
void summarizeField(const std::uint8_t* first, float& lo, float& hi, bool& loFirst, bool& allNumbers, std::uint32_t& numbers,
                    std::uint32_t& ones, std::uint32_t& zeros, std::int64_t& wholeSum, CarefulSum& sum) {
  // `at` is the field's first byte in the block's first frame (positions are 1-based). Row k's
  // byte is kStride further on for each row.
  constexpr FieldDescriptor d = FieldCatalogue[I];
  constexpr std::size_t kStride = kTelemetryFrameLength;
  const std::uint8_t* at = first + d.position - 1;
  float mn = kNone;
  float mx = -kNone;
  int mnAt = -1;
  int mxAt = -1;
  // `numbers` keeps adding up across the blocks of a group, so this block's own count is the
  // difference taken at the end.
  const std::uint32_t numbersBefore = numbers;
  if constexpr (d.reading == FieldReading::Bit) {
    std::uint32_t set = 0;
    int firstSet = -1;  // where the first 1 and the first 0 are, for the order of the extremes
    int firstClear = -1;
    for (int k = 0; k < static_cast<int>(FieldSummaries::kBlock); ++k) {
      if ((at[static_cast<std::size_t>(k) * kStride] & d.mask) != 0) {
        ++set;
        if (firstSet < 0) firstSet = k;
      } else if (firstClear < 0) {
        firstClear = k;
      }
    }
    // Worked case: the first set bit is at row 0 and the first clear bit at row 5. That gives mn 0
    // at row 5 and mx 1 at row 0, so loFirst is false. If every bit is set, mn = mx = 1, both at
    // row 0, and loFirst is true.
    mn = firstClear >= 0 ? 0.0f : 1.0f;
    mx = firstSet >= 0 ? 1.0f : 0.0f;
    mnAt = firstClear >= 0 ? firstClear : firstSet;
    mxAt = firstSet >= 0 ? firstSet : firstClear;
    // A bit is always a number, so all kBlock rows count. wholeSum gains the number of ones.
    numbers += static_cast<std::uint32_t>(FieldSummaries::kBlock);
    ones += set;
    zeros += static_cast<std::uint32_t>(FieldSummaries::kBlock) - set;
    wholeSum += set;
  } else if constexpr (d.reading == FieldReading::UInt16) {
    std::int64_t total = 0;
    for (int k = 0; k < static_cast<int>(FieldSummaries::kBlock); ++k) {
      const std::uint8_t* b = at + static_cast<std::size_t>(k) * kStride;
      // A little-endian word of at most 65535, which a float holds exactly.
      const auto word = static_cast<unsigned>(b[0] | b[1] << 8);
      const auto r = static_cast<float>(word);
      noteExtremes(r, k, mn, mnAt, mx, mxAt);
      total += word;
    }
    // Compilation stops for any UInt16 field whose factor is not 1.
    static_assert(d.factor == 1);
    numbers += static_cast<std::uint32_t>(FieldSummaries::kBlock);
    wholeSum += total;
  } else {
    // Four sums side by side: one would wait on each addition before the next. Within a block
    // the plain sum of 64 readings is exact to a few units in the last place, and scaled once;
    // blocks are added with their rounding error carried.
    std::array<double, 4> lanes{};
    for (int k = 0; k < static_cast<int>(FieldSummaries::kBlock); ++k) {
      const std::uint8_t* b = at + static_cast<std::size_t>(k) * kStride;
      std::uint32_t bits = 0;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, b, sizeof bits);
      } else {
        for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(b[i]) << (8 * i);
      }
      const float r = std::bit_cast<float>(bits);
      // The comparison is false for NaN, so NaN and infinity are both left out of the extremes,
      // the count and the sum. The block then fails its allNumbers test.
      if (!(std::fabs(r) <= std::numeric_limits<float>::max())) continue;  // not a number, or infinite
      noteExtremes(r, k, mn, mnAt, mx, mxAt);
      ++numbers;
      // Row k goes into lane k % 4, so the four additions do not depend on each other.
      lanes[static_cast<std::size_t>(k) % 4] += static_cast<double>(r);
    }
    // The block's sum is scaled once and then joins the group's careful sum.
    sum.add(scaledValue(d, (lanes[0] + lanes[1]) + (lanes[2] + lanes[3])));
  }
  // For example, a block with two NaN readings counts 62, not 64, so it gets the kNotAllNumbers
  // flag, which within() tests.
  allNumbers = numbers - numbersBefore == FieldSummaries::kBlock;
  lo = mn;
  hi = mx;
  // A block with no number leaves both positions at -1, so this is true. A single extreme row also
  // makes them equal, which is true as well.
  loFirst = mnAt <= mxAt;
}

}  // namespace

// One block of every field. The loop runs field by field over the block's 64 frames, which
// stay in the nearest cache meanwhile.
void FieldSummaries::summarizeBlock(const std::uint8_t* frames, std::size_t block, std::array<Totals, kFieldCount>& open) {
  const std::uint8_t* first = frameAt(frames, block * kBlock);
  // A fold over the field indexes calls summarizeField<I> for every field in catalogue order, each
  // with its layout fixed at compile time.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          Totals& t = open[I];
          Extremes& e = blockExtremes(block, I);
          bool minFirst = true;
          bool allNumbers = true;
          summarizeField<I>(first, e.min, e.max, minFirst, allNumbers, t.numbers, t.ones, t.zeros, t.wholeSum, t.sum);
          // One flag byte for each block and field, indexed like blockExtremes_.
          blockFlags_[block * kFieldCount + I] =
              static_cast<std::uint8_t>((minFirst ? kMinFirst : 0) | (allNumbers ? 0 : kNotAllNumbers));
        }(),
        ...);
  }(std::make_index_sequence<kFieldCount>());
}

// Every block of the group must already be summarised. The group's extremes come from walking its
// 64 blocks in order; its totals are the open ones, which are then reset for the next group.
void FieldSummaries::closeGroup(std::size_t group, std::array<Totals, kFieldCount>& open) {
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    ExtremesWalk walk;
    for (std::size_t b = group * kBlocksPerGroup; b < (group + 1) * kBlocksPerGroup; ++b) {
      walk.part(blockExtremes(b, f).min, blockExtremes(b, f).max, (blockFlags_[b * kFieldCount + f] & kMinFirst) != 0);
    }
    groups_[f][group] = {{walk.min(), walk.max()}, walk.minFirst(), open[f]};
    open[f] = {};
  }
}

void FieldSummaries::extend(const std::uint8_t* frames, std::size_t count, unsigned threads) {
  // A trailing partial block is not summarised. For example, a count of 1000 gives 15 blocks (960
  // rows), and questions read rows 961 to 1000 one at a time.
  const std::size_t blocks = count / kBlock;
  if (blocks <= blocks_) return;
  const std::size_t groups = blocks / kBlocksPerGroup;
  // Without memory for them, the summaries stay as they were; questions then read more rows.
  if (!blockExtremes_.resize(blocks * kFieldCount) || !blockFlags_.resize(blocks * kFieldCount) ||
      !std::all_of(groups_.begin(), groups_.end(), [&](auto& g) { return g.resize(groups); })) {
    truncate(blocks_ * kBlock);
    return;
  }
  // The group already begun, then whole groups (on several threads when there are many), then
  // the blocks of the group that is not whole yet.
  std::size_t b = blocks_;
  // This finishes the group a previous call left open, using open_. For example, with blocks_ = 70
  // and blocks = 200, b runs from 70 to 127 and group 1 is closed at 127.
  for (; b < blocks && b % kBlocksPerGroup != 0; ++b) {
    summarizeBlock(frames, b, open_);
    if ((b + 1) % kBlocksPerGroup == 0) closeGroup(b / kBlocksPerGroup, open_);
  }
  const std::size_t firstWhole = b / kBlocksPerGroup;
  const auto wholeGroups = [&](std::size_t from, std::size_t to) {
    // Each worker has its own open totals. The workers' groups do not overlap, so each writes
    // distinct entries of every array.
    std::array<Totals, kFieldCount> open{};
    for (std::size_t g = from; g < to; ++g) {
      for (std::size_t k = g * kBlocksPerGroup; k < (g + 1) * kBlocksPerGroup; ++k) summarizeBlock(frames, k, open);
      closeGroup(g, open);
    }
  };
  const std::size_t whole = groups > firstWhole ? groups - firstWhole : 0;
  // There is at most one worker per four whole groups. For example, 10 whole groups and 8 threads
  // give max(10 / 4, 1) = 2 workers.
  const unsigned workers = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(std::max<std::size_t>(whole / 4, 1)));
  // Worker w takes groups share(w) up to share(w + 1). For example, firstWhole 2, 10 whole groups
  // and 2 workers give groups 2 to 6 and groups 7 to 11.
  const auto share = [&](unsigned w) { return firstWhole + whole * w / workers; };
  std::vector<std::thread> helpers;
  helpers.reserve(workers - 1);  // before any starts: a thread never joined ends the process
  // Share 0 belongs to this thread, so counting starts at 1.
  unsigned started = 1;
  for (; started < workers; ++started) {
    try {
      helpers.emplace_back(wholeGroups, share(started), share(started + 1));
    } catch (const std::system_error&) {  // no thread to be had (memory short): this one does the rest
      break;
    }
  }
  wholeGroups(share(0), share(1));
  // The shares of workers that could not be started are done here, in order.
  for (unsigned w = started; w < workers; ++w) wholeGroups(share(w), share(w + 1));
  for (std::thread& t : helpers) t.join();
  // The blocks of the last, unfinished group go into open_. The max keeps b when the first loop
  // already passed that point. For example, with blocks_ = 70 and blocks = 100, b is already 100
  // and nothing is left to do.
  for (b = std::max(b, groups * kBlocksPerGroup); b < blocks; ++b) summarizeBlock(frames, b, open_);
  blocks_ = blocks;
  groupCount_ = groups;
  // Supers are built from groups, so this call must come after groupCount_ is set.
  closeSupers();
}

void FieldSummaries::closeSupers() {
  // A super spans 64 groups, that is 262144 rows. Only supers that are not built yet are made.
  const std::size_t supers = groupCount_ / kGroupsPerSuper;
  if (supers <= superCount_) return;
  // Without memory for them, questions read groups instead.
  for (auto& s : supers_) {
    if (!s.resize(supers)) return;
  }
  for (std::size_t s = superCount_; s < supers; ++s) {
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      ExtremesWalk walk;
      Totals t;
      for (std::size_t g = s * kGroupsPerSuper; g < (s + 1) * kGroupsPerSuper; ++g) {
        const Group& group = groups_[f][g];
        walk.part(group.extremes.min, group.extremes.max, group.minFirst);
        t.add(group.totals);
      }
      supers_[f][s] = {{walk.min(), walk.max()}, walk.minFirst(), t};
    }
  }
  superCount_ = supers;
}

void FieldSummaries::truncate(std::size_t count) {
  // Back to the start of a group: its totals are gathered again from its blocks' frames.
  std::size_t blocks = std::min(blocks_, count / kBlock);
  // This returns early only when nothing would be dropped and the block arrays have the size that
  // blocks_ implies.
  if (blocks == blocks_ && blockExtremes_.size() == blocks_ * kFieldCount) return;
  // Example: blocks_ = 200 and count = 10000 give 156 blocks, rounded down to 128, which is 2
  // groups. The group that was open is dropped with open_, and extend() summarises it again from
  // block 128.
  blocks = blocks / kBlocksPerGroup * kBlocksPerGroup;
  blocks_ = blocks;
  groupCount_ = blocks / kBlocksPerGroup;
  superCount_ = std::min(superCount_, groupCount_ / kGroupsPerSuper);
  for (auto& s : supers_) (void)s.resize(superCount_);
  open_ = {};
  // With nothing covered, every array is released.
  if (blocks == 0) {
    blockExtremes_.clear();
    blockFlags_.clear();
    for (auto& g : groups_) g.clear();
    for (auto& s : supers_) s.clear();
    return;
  }
  (void)blockExtremes_.resize(blocks * kFieldCount);  // never grows: cannot fail
  (void)blockFlags_.resize(blocks * kFieldCount);
  for (auto& g : groups_) (void)g.resize(groupCount_);
}

std::size_t FieldSummaries::bytesHeld() const {
  std::size_t held = blockExtremes_.bytesHeld() + blockFlags_.bytesHeld();
  for (const auto& g : groups_) held += g.bytesHeld();
  for (const auto& g : supers_) held += g.bytesHeld();
  return held;
}

FieldSummaries::Whole FieldSummaries::wholeGroup(std::size_t field, std::size_t row0, std::size_t end) const {
  // The widest summary wins: a super, then a group. Each must start at row0, be built, and end by
  // `end`. For example, row0 = 262144 and end = 600000 use super 1 if it is built.
  if (row0 % kSuper == 0 && row0 / kSuper < superCount_ && row0 + kSuper <= end) {
    return {&supers_[field][row0 / kSuper], kSuper};
  }
  if (row0 % kGroup == 0 && row0 / kGroup < groupCount_ && row0 + kGroup <= end) {
    return {&groups_[field][row0 / kGroup], kGroup};
  }
  return {};
}

RowExtremes FieldSummaries::extremes(const std::uint8_t* frames, int field, int first, int last) const {
  const auto f = static_cast<std::size_t>(field);
  const FieldDescriptor& d = FieldCatalogue[f];
  ExtremesWalk walk;
  if (first >= 1 && last >= first) {
    // first..last, 1-based and inclusive, becomes rows first - 1 to `last`, 0-based with `last`
    // excluded. For example, rows 100 to 5000 read 0-based rows 99 to 127 one at a time, then
    // blocks up to 4991, then rows 4992 to 4999 one at a time.
    const auto end = static_cast<std::size_t>(last);  // 0-based, exclusive
    for (auto r = static_cast<std::size_t>(first - 1); r < end;) {
      if (const Whole w = wholeGroup(f, r, end); w.group != nullptr) {
        walk.part(w.group->extremes.min, w.group->extremes.max, w.group->minFirst);
        r += w.rows;
      } else if (r % kBlock == 0 && r / kBlock < blocks_ && r + kBlock <= end) {
        const std::size_t b = r / kBlock;
        walk.part(blockExtremes(b, f).min, blockExtremes(b, f).max, (blockFlags_[b * kFieldCount + f] & kMinFirst) != 0);
        r += kBlock;
      } else {
        // Raw readings are walked here and scaled only when the walk is done.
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

namespace {
// Whole-numbered readings: their exact sum, divided once, gives the mean rounded once.
double meanOf(const FieldDescriptor& d, const RowTotals& t) {
  // Singles divide the careful sum of scaled values by the count. Other fields divide the exact
  // sum of raw readings by divisor / factor times the count. For example, readings 1200 and 1300
  // with divisor 100 give 2500 / 200 = 12.5. For a bit field the mean is the fraction of ones.
  return d.reading == FieldReading::Single
             ? t.sum.value() / static_cast<double>(t.numbers)
             : static_cast<double>(t.wholeSum) / (d.divisor / d.factor * static_cast<double>(t.numbers));
}
}  // namespace

bool FieldSummaries::within(std::size_t field, std::size_t row0, std::size_t rows, double low, double high) const {
  const FieldDescriptor& d = FieldCatalogue[field];
  const auto inside = [&](const Extremes& e) {
    if (!(e.min <= e.max)) return false;  // no number at all
    const double a = scaledValue(d, static_cast<double>(e.min));
    const double b = scaledValue(d, static_cast<double>(e.max));
    return a >= low && a <= high && b >= low && b <= high;
  };
  // A super or group lies within only if every one of its rows is a number, that is, numbers
  // equals rows. A block uses its flag instead.
  const auto whole = [&](const Group& g) { return g.totals.numbers == rows && inside(g.extremes); };
  if (rows == kSuper) return row0 / kSuper < superCount_ && whole(supers_[field][row0 / kSuper]);
  if (rows == kGroup) return row0 / kGroup < groupCount_ && whole(groups_[field][row0 / kGroup]);
  const std::size_t b = row0 / kBlock;
  return b < blocks_ && (blockFlags_[b * kFieldCount + field] & kNotAllNumbers) == 0 && inside(blockExtremes(b, field));
}

int FieldSummaries::nearestOutside(const std::uint8_t* frames, std::size_t count, int field, double low, double high,
                                   int from, bool forward) const {
  const auto f = static_cast<std::size_t>(field);
  const FieldDescriptor& d = FieldCatalogue[f];
  const auto outside = [&](std::size_t row0) {
    // A NaN value fails both comparisons, so it counts as outside.
    const double v = fieldValue(frameAt(frames, row0), d);
    return !(v >= low && v <= high);
  };
  constexpr std::array<std::size_t, 3> kSpans{kSuper, kGroup, kBlock};
  if (forward) {
    // `from` is 1-based, so 0-based index `from` is the row after it. For example, from = 10
    // starts at row 11. A `from` below 0 starts at row 1.
    for (auto r = static_cast<std::size_t>(std::max(from, 0)); r < count;) {
      // The widest aligned span that fits within `count` and lies wholly within low..high is
      // passed over.
      const auto skip = std::find_if(kSpans.begin(), kSpans.end(), [&](std::size_t rows) {
        return r % rows == 0 && r + rows <= count && within(f, r, rows, low, high);
      });
      if (skip != kSpans.end()) {
        r += *skip;
      } else if (outside(r)) {
        // The 0-based row is turned back into a 1-based one.
        return static_cast<int>(r) + 1;
      } else {
        ++r;
      }
    }
    return 0;
  }
  // Backward: `end` is one past the row looked at.
  for (auto end = std::min(static_cast<std::size_t>(std::max(from - 1, 0)), count); end > 0;) {
    const auto skip = std::find_if(kSpans.begin(), kSpans.end(), [&](std::size_t rows) {
      // end % rows == 0 makes the span end - rows .. end aligned. end never exceeds count, so no
      // bound is checked.
      return end % rows == 0 && within(f, end - rows, rows, low, high);
    });
    if (skip != kSpans.end()) {
      end -= *skip;
    } else if (outside(end - 1)) {
      return static_cast<int>(end);
    } else {
      --end;
    }
  }
  return 0;
}

RowTotals FieldSummaries::totals(const std::uint8_t* frames, int field, int first, int last) const {
  const auto f = static_cast<std::size_t>(field);
  const FieldDescriptor& d = FieldCatalogue[f];
  RowTotals out;
  if (first < 1 || last < first) return out;
  ExtremesWalk walk;
  Totals t;
  const auto end = static_cast<std::size_t>(last);
  for (auto r = static_cast<std::size_t>(first - 1); r < end;) {
    // Only supers and groups are taken whole here: blocks keep extremes but no totals, so rows
    // outside whole groups are read one at a time.
    if (const Whole w = wholeGroup(f, r, end); w.group != nullptr) {
      walk.part(w.group->extremes.min, w.group->extremes.max, w.group->minFirst);
      t.add(w.group->totals);
      r += w.rows;
      continue;
    }
    const float reading = fieldReading(frameAt(frames, r), d);
    ++r;
    walk.value(reading);
    // A row that is no number counts only in `frames`, not in `numbers` or the sums.
    if (!std::isfinite(reading)) continue;
    ++t.numbers;
    const double v = scaledValue(d, static_cast<double>(reading));
    if (d.reading == FieldReading::Bit) {
      t.ones += v == 1 ? 1u : 0u;
      t.zeros += v == 0 ? 1u : 0u;
    }
    if (d.reading == FieldReading::Single) {
      t.sum.add(v);
    } else {
      // A word or a bit is a whole number, so its raw reading adds exactly.
      t.wholeSum += static_cast<std::int64_t>(reading);
    }
  }
  // `frames` counts every row asked for, numbers or not.
  out.frames = static_cast<std::size_t>(last - first + 1);
  out.numbers = t.numbers;
  out.on = t.ones;
  out.off = t.zeros;
  out.wholeSum = t.wholeSum;
  out.sum = t.sum;
  // With no number, min, max and mean stay 0. meanOf reads the counts and sums just copied into
  // `out`, so this step has to come after them.
  if (t.numbers > 0) {
    out.min = scaledValue(d, static_cast<double>(walk.min()));
    out.max = scaledValue(d, static_cast<double>(walk.max()));
    out.mean = meanOf(d, out);
  }
  return out;
}

void addTotals(RowTotals& into, const RowTotals& more, int field) {
  // Empty totals, such as those totals() returns for a range that holds no row, change nothing.
  if (more.frames == 0) return;
  // While into has no number, it takes more's extremes. If more has none either, those are 0, and
  // a later addition replaces them.
  if (into.numbers == 0) {
    into.min = more.min;
    into.max = more.max;
  } else if (more.numbers > 0) {
    into.min = std::min(into.min, more.min);
    into.max = std::max(into.max, more.max);
  }
  into.frames += more.frames;
  into.numbers += more.numbers;
  into.on += more.on;
  into.off += more.off;
  into.wholeSum += more.wholeSum;
  into.sum.add(more.sum);
  // The mean is worked out again from the combined exact sums, not averaged from the two means.
  if (into.numbers > 0) into.mean = meanOf(FieldCatalogue[static_cast<std::size_t>(field)], into);
}

}  // namespace velmora4
