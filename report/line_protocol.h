// Records as line protocol, the text time-series databases take over HTTP: one line per
// telemetry frame, measurement velmora4, tags seq and source, one field per value, the time in
// milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "decoder/kiss_decoder.h"
#include "decoder/record_table.h"

namespace velmora4 {

inline constexpr std::string_view kMeasurement = "velmora4";

struct LineCounts {
  std::uint64_t lines = 0;
  std::uint64_t withoutTime = 0;      // frames left out: no usable stamp and no receive time
  std::uint64_t withoutValues = 0;    // frames left out: not one value the protocol can carry
  std::uint64_t nonFiniteValues = 0;  // NaN and infinities left out of their lines
};

// Appends the line of one record, ended by "\n", and returns true; returns false, appending
// nothing, when not one of its fields can be written. ON/OFF fields are booleans, n/a fields
// and non-finite values are left out (the latter counted in `nonFinite`). `seq` tells apart
// frames that share a time (a log stamps several frames at once), which the database would
// otherwise merge into one point.
bool appendLineProtocol(std::string& out, const TelemetryRecord& record, std::int64_t milliseconds,
                        std::uint64_t seq, std::uint64_t& nonFinite);

// A tag value as the protocol requires: ",", "=" and blanks escaped; characters it cannot carry
// (control characters, and "\", which it cannot end a value with) become "?". UTF-8 in.
void appendTagValue(std::string& out, std::string_view utf8);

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

 private:
  // The record's time and seq; no time when it has none to be written at.
  std::optional<std::int64_t> placeInTime(const TelemetryRecord& record);

  Emit emit_;
  Clock receiveTime_;
  TelemetryRecord record_;
  std::string line_;
  std::optional<std::int64_t> lastTime_;
  std::uint64_t seq_ = 0;
  LineCounts counts_;
};

// What the lines left out, for standard error: "3 frames without a usable time stamp left out;
// 2 NaN or infinite values left out". Empty when nothing was.
[[nodiscard]] std::string leftOutSummary(const LineCounts& counts);

}  // namespace velmora4
