// SPDX-License-Identifier: GPL-3.0-or-later
// Sinks that stand between the decoder and an output: one passes on only a range of records
// (--records A-B), one tells every value outside its field's limits (--limits FILE).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "decoder/field_limits.h"
#include "decoder/kiss_decoder.h"
#include "decoder/record_range.h"

namespace velmora4 {

// Numbers the run's records and passes those in the range on to `next`; the others are decoded
// into a record of its own and dropped.
class RecordRangeSink final : public RecordSink {
 public:
  RecordRangeSink(RecordSink& next, RecordRange range) : next_(next), range_(range) {}
  TelemetryRecord* nextRecord() override;
  void recordDone() override;

 private:
  RecordSink& next_;
  RecordRange range_;
  std::uint64_t count_ = 0;
  bool passing_ = false;
  TelemetryRecord dropped_;
};

// Checks each record it passes on against the limits and tells each value out of range:
// "record 12 (04.02.2016 12:10:15.345 UTC): Batt #1 Voltage 6.95 V is outside the alarm range
// 7 .. 8.4". `firstNumber` is the number of the first record it sees.
class LimitWatchSink final : public RecordSink {
 public:
  LimitWatchSink(RecordSink& next, const FieldLimits& limits, std::ostream& messages, std::string decimalSeparator,
                 std::uint64_t firstNumber = 1);
  TelemetryRecord* nextRecord() override;
  void recordDone() override;
  void recordPassedOver(const TelemetryRecord& record) override { next_.recordPassedOver(record); }

  [[nodiscard]] std::uint64_t warnings() const { return warnings_; }
  [[nodiscard]] std::uint64_t alarms() const { return alarms_; }

 private:
  RecordSink& next_;
  const FieldLimits& limits_;
  std::ostream& messages_;
  std::string separator_;
  std::string text_;  // the messages of one record
  std::uint64_t number_;
  TelemetryRecord* current_ = nullptr;
  std::uint64_t warnings_ = 0;
  std::uint64_t alarms_ = 0;
};

}  // namespace velmora4
