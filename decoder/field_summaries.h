// SPDX-License-Identifier: GPL-3.0-or-later
// What a chart and a statistic need of a field over many records, without reading them all:
// per block of 64 records its extremes, and per group of 4096 (and of 64 groups) its extremes,
// its count of numbers, of ones and of zeros, and its sum. A question about rows [first, last] reads the blocks and
// groups that lie wholly within and only the rows at the edges one by one, so it costs about the
// same over ten million rows as over ten thousand. The answers are exact: extremes are taken
// from the readings themselves, and sums are kept exactly (whole-numbered readings) or with
// their rounding error carried along (singles).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "decoder/large_array.h"
#include "decoder/record_layout.h"

namespace velmora4 {

// A sum that carries its rounding error (Neumaier): the order of adding barely matters.
struct CarefulSum {
  double sum = 0;
  double error = 0;
  void add(double v) {
    const double t = sum + v;
    error += std::fabs(sum) >= std::fabs(v) ? (sum - t) + v : (v - t) + sum;
    sum = t;
  }
  void add(const CarefulSum& other) {
    add(other.sum);
    error += other.error;
  }
  [[nodiscard]] double value() const { return sum + error; }
};

// The extremes of some rows of one field, as a chart column takes them: `minFirst` tells whether
// the first row holding the minimum comes before the first one holding the maximum (or is it).
struct RowExtremes {
  double min = 0;
  double max = 0;
  bool minFirst = true;
  bool finite = false;  // false when none of the rows holds a number
};

struct RowTotals {
  std::size_t frames = 0;
  std::size_t numbers = 0;  // finite values
  double min = 0;
  double max = 0;
  double mean = 0;
  std::size_t on = 0;   // ON/OFF fields: values of 1
  std::size_t off = 0;  // and of 0
  // What the mean is made of, so that the totals of several runs of rows add up exactly: the
  // exact sum of whole-numbered readings, or the careful sum of single values.
  std::int64_t wholeSum = 0;
  CarefulSum sum;
};

// Adds the totals of more rows of the same field, as if totals() had been asked for all at once.
void addTotals(RowTotals& into, const RowTotals& more, int field);

class FieldSummaries {
 public:
  static constexpr std::size_t kBlock = 64;
  static constexpr std::size_t kGroup = 4096;

  // Covers the whole blocks of `frames` (frames[k] is record k + 1's frame) not covered yet;
  // `threads` share the work.
  void extend(const std::uint8_t* frames, std::size_t count, unsigned threads = 1);
  // Forgets what was made of records beyond the first `count`.
  void truncate(std::size_t count);
  [[nodiscard]] std::size_t recordsCovered() const { return blocks_ * kBlock; }
  [[nodiscard]] std::size_t bytesHeld() const;

  // Rows first..last (1-based, within `count`) of field `field`.
  [[nodiscard]] RowExtremes extremes(const std::uint8_t* frames, int field, int first, int last) const;
  [[nodiscard]] RowTotals totals(const std::uint8_t* frames, int field, int first, int last) const;
  // The row nearest to `from` after it (before it when `forward` is false), within 1..count,
  // whose value of `field` lies outside low..high (a value that is no number lies outside);
  // 0 when there is none. Blocks and groups whose extremes lie within are passed over whole, so
  // a search over ten million rows reads the summaries and only the rows near what it finds.
  [[nodiscard]] int nearestOutside(const std::uint8_t* frames, std::size_t count, int field, double low, double high,
                                   int from, bool forward) const;

 private:
  struct Extremes {
    float min;  // readings: the value is scaledValue() of them; +inf, -inf when none is a number
    float max;
  };
  // A group's counts and sums.
  struct Totals {
    std::uint32_t numbers = 0;
    std::uint32_t ones = 0;
    std::uint32_t zeros = 0;
    std::int64_t wholeSum = 0;  // whole-numbered readings: their exact sum
    CarefulSum sum;             // singles: their values' sum
    void add(const Totals& other);
  };
  struct Group {
    Extremes extremes;
    bool minFirst;
    Totals totals;
  };
  static constexpr std::size_t kBlocksPerGroup = kGroup / kBlock;
  static constexpr std::size_t kGroupsPerSuper = 64;
  static constexpr std::size_t kSuper = kGroup * kGroupsPerSuper;
  // The widest summary that starts at row0 (0-based) and ends by `end`, and the rows it spans.
  struct Whole {
    const Group* group = nullptr;
    std::size_t rows = 0;
  };
  [[nodiscard]] Whole wholeGroup(std::size_t field, std::size_t row0, std::size_t end) const;
  // Whether the `rows` rows from row0 (a super, a group or a block, aligned) are summarised and
  // all hold numbers within low..high.
  [[nodiscard]] bool within(std::size_t field, std::size_t row0, std::size_t rows, double low, double high) const;
  void closeSupers();
  void summarizeBlock(const std::uint8_t* frames, std::size_t block, std::array<Totals, kFieldCount>& open);
  void closeGroup(std::size_t group, std::array<Totals, kFieldCount>& open);

  std::size_t blocks_ = 0;
  // Block by block (or group by group), the fields side by side: one array each, on large pages.
  [[nodiscard]] Extremes& blockExtremes(std::size_t block, std::size_t field) {
    return blockExtremes_[block * kFieldCount + field];
  }
  [[nodiscard]] const Extremes& blockExtremes(std::size_t block, std::size_t field) const {
    return blockExtremes_[block * kFieldCount + field];
  }
  LargeArray<Extremes> blockExtremes_;
  // Per block and field: whether its minimum came first, and whether a reading is no number
  // (its extremes then do not tell all of it).
  static constexpr std::uint8_t kMinFirst = 1;
  static constexpr std::uint8_t kNotAllNumbers = 2;
  LargeArray<std::uint8_t> blockFlags_;
  // Groups field by field: a statistic over a long run reads one field's groups in a row.
  std::array<LargeArray<Group>, kFieldCount> groups_;
  std::array<LargeArray<Group>, kFieldCount> supers_;  // of 64 groups each
  std::size_t superCount_ = 0;
  std::size_t groupCount_ = 0;
  // The totals of the group being filled, block by block.
  std::array<Totals, kFieldCount> open_{};
};

}  // namespace velmora4
