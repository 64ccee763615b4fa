// SPDX-License-Identifier: GPL-3.0-or-later
// A live run's table sink that tells when the first record comes: the live run begins there,
// and the run shown before stays until then.
#pragma once

#include <functional>
#include <utility>

#include "decoder/kiss_decoder.h"

namespace velmora4 {

class FirstRecordSink final : public RecordSink {
 public:
  FirstRecordSink(DecodingState& state, std::function<void()> onFirst)
      : table_(state), onFirst_(std::move(onFirst)) {}
  TelemetryRecord* nextRecord() override { return nullptr; }
  void recordDone() override {}
  [[nodiscard]] bool keepsFrames() const override { return true; }
  bool keepFrame(std::span<const std::uint8_t, kTelemetryFrameLength> frame, std::string_view stamp) override;
  [[nodiscard]] bool outOfMemory() const override { return table_.outOfMemory(); }

 private:
  TableSink table_;
  std::function<void()> onFirst_;
  bool begun_ = false;
};

}  // namespace velmora4
