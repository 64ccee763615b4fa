// SPDX-License-Identifier: GPL-3.0-or-later
// Records as line protocol, the text time-series databases take over HTTP: one line per
// telemetry frame, measurement velmora4, tags seq and source, one field per value, the time in
// milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "decoder/kiss_decoder.h"
#include "decoder/record_table.h"

namespace velmora4 {

inline constexpr std::string_view kMeasurement = "velmora4";

// The times the database can store: nanoseconds in 64 bits, from 1677-09-21 to 2262-04-11.
inline constexpr std::int64_t kEarliestStorableMs = -9'223'372'036'854;
inline constexpr std::int64_t kLatestStorableMs = 9'223'372'036'854;

// Distinct times whose frame counts TimeSeq keeps: about 5 MB.
inline constexpr std::size_t kSeqTimesKept = 65536;

struct LineCounts {
  std::uint64_t lines = 0;
  std::uint64_t withoutTime = 0;      // frames left out: no usable stamp and no receive time
  std::uint64_t outOfRange = 0;       // frames left out: a stamp the database cannot store
  std::uint64_t withoutValues = 0;    // frames left out: not one value the protocol can carry
  std::uint64_t nonFiniteValues = 0;  // NaN and infinities left out of their lines
};

// Appends the line of one record, ended by "\n", and returns true; returns false, appending
// nothing, when not one of its fields can be written. ON/OFF fields are booleans, n/a fields
// and non-finite values are left out (the latter counted in `nonFinite`). `seq` tells apart
// frames that share a time (a log stamps several frames at once), which the database would
// otherwise merge into one point.
bool appendLineProtocol(std::string& out, const TelemetryRecord& record, std::int64_t milliseconds,
                        std::uint64_t seq, std::uint64_t& nonFinite, std::optional<std::size_t> heardBy = std::nullopt);

// A tag value as the protocol requires: ",", "=" and blanks escaped; characters it cannot carry
// (control characters, and "\", which it cannot end a value with) become "?". UTF-8 in.
void appendTagValue(std::string& out, std::string_view utf8);

// Numbers the frames that share a time over a whole run (A A B A gives 0 1 0 2), so that none
// replaces another in the database, and the same run gives the same numbers again. Times mostly
// rise, so the counts of the latest `timesKept` times are kept; a time below those continues
// above every count forgotten: never a number twice, in bounded memory.
class TimeSeq {
 public:
  explicit TimeSeq(std::size_t timesKept = kSeqTimesKept) : timesKept_(timesKept) {}
  // The number the next frame at `time` gets; take() gives it to one.
  [[nodiscard]] std::uint64_t peek(std::int64_t time) const;
  void take(std::int64_t time);

 private:
  std::size_t timesKept_;
  std::map<std::int64_t, std::uint64_t> counts_;  // time -> frames numbered at it
  std::optional<std::int64_t> forgottenUpTo_;     // the latest time whose count was dropped
  std::uint64_t forgottenMost_ = 0;               // the highest count dropped
};

// Writes each decoded record's line at once. A frame's time is its stamp; without a usable
// stamp it is `receiveTime()` when that is given (live), else the frame is left out and counted.
class LineProtocolSink final : public RecordSink {
 public:
  using Emit = std::function<void(std::string_view line)>;
  using Clock = std::function<std::int64_t()>;  // milliseconds since 1970, UTC

  explicit LineProtocolSink(Emit emit, Clock receiveTime = {});
  TelemetryRecord* nextRecord() override { return &record_; }
  void recordDone() override;
  // Its seq still counts among the frames of its time.
  void recordPassedOver(const TelemetryRecord& record) override;
  [[nodiscard]] const LineCounts& counts() const { return counts_; }
  // Merged stations' runs: the files that heard the next records, told as the tag heard_by.
  void setHeardBy(const std::vector<std::string>* files) { heardBy_ = files; }

 private:
  // The record's line in line_, its seq taken; false when it has none (counted in `counts`).
  bool makeLine(const TelemetryRecord& record, LineCounts& counts);

  Emit emit_;
  Clock receiveTime_;
  TelemetryRecord record_;
  std::string line_;
  TimeSeq seq_;
  LineCounts counts_;
  const std::vector<std::string>* heardBy_ = nullptr;
};

// What the lines left out, for standard error: "3 frames without a usable time stamp left out;
// 2 NaN or infinite values left out". Empty when nothing was.
[[nodiscard]] std::string leftOutSummary(const LineCounts& counts);

}  // namespace velmora4
