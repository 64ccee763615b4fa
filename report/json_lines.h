// SPDX-License-Identifier: GPL-3.0-or-later
// Records as JSON lines, for scripts: one object per telemetry frame, one frame per line.
// {"time":1454587549973,"stamp":"04.02.2016 12:05:49.973 UTC","source":"QZ9ZQ-1",
//  "batt_1_voltage":12.34,...,"reacwheel_stat_x":true,...}
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "decoder/kiss_decoder.h"
#include "decoder/record_table.h"

namespace velmora4 {

// Appends the object of one record and "\n". "time" is the stamp in milliseconds since 1970
// UTC, null when the stamp is not usable; "stamp" is its text without the frame's marker byte.
// Fields are keyed as in the line protocol: ON/OFF fields are booleans, n/a fields are left
// out, NaN and infinities are null (JSON has no number for them).
void appendJsonLine(std::string& out, const TelemetryRecord& record);

// A JSON string literal, from text of one byte per character (ISO-8859-1).
void appendJsonString(std::string& out, std::string_view latin1);
// A JSON string literal of a file name: UTF-8 as it stands; a byte that is not part of
// well-formed UTF-8 (a name from a system that is not in UTF-8) is read as ISO-8859-1, so the
// line stays valid JSON and different names stay different.
void appendJsonName(std::string& out, std::string_view name);

class JsonLinesSink final : public RecordSink {
 public:
  explicit JsonLinesSink(std::ostream& out, bool flushEachLine = false) : out_(out), flush_(flushEachLine) {}
  TelemetryRecord* nextRecord() override { return &record_; }
  void recordDone() override;
  // Merged stations' runs: the files that heard the next records, told as "heard_by".
  void setHeardBy(const std::vector<std::string>* files) { heardBy_ = files; }

 private:
  std::ostream& out_;
  const std::vector<std::string>* heardBy_ = nullptr;
  bool flush_;
  TelemetryRecord record_;
  std::string line_;
};

}  // namespace velmora4
