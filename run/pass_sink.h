// SPDX-License-Identifier: GPL-3.0-or-later
// The pass table of a run as it is decoded: its records and damaged frames, in file order, so
// that a damaged frame counts in the pass of the records around it in its own file.
#pragma once

#include <optional>
#include <string_view>

#include "decoder/kiss_decoder.h"
#include "decoder/pass_table.h"

namespace velmora4 {

// Follows the records into the table and hands their frames on to `next` (none: no value is
// decoded). Damaged frames come through addWarning(), the ends of files through endFile().
class PassTableSink final : public RecordSink {
 public:
  explicit PassTableSink(double passGapSeconds, RecordSink* next = nullptr) : table_(passGapSeconds), next_(next) {}
  TelemetryRecord* nextRecord() override { return nullptr; }
  void recordDone() override {}
  [[nodiscard]] bool keepsFrames() const override { return true; }
  void frameAt(std::uint64_t offset) override {
    if (next_) next_->frameAt(offset);
  }
  bool keepFrame(TelemetryFrame frame, std::string_view stamp) override;
  [[nodiscard]] bool outOfMemory() const override { return next_ != nullptr && next_->outOfMemory(); }
  void addWarning(const FrameWarning& warning);
  void endFile();
  [[nodiscard]] PassTable& table() { return table_; }

 private:
  PassTable table_;
  RecordSink* next_;
  std::optional<std::uint64_t> lastDamaged_;  // in this file
};

}  // namespace velmora4
