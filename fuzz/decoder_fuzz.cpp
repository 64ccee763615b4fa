// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes as a run of up to four log files, decoded into one state,
// then the run's records written as CSV. Checks the run's invariants along the way.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "decoder/kiss_decoder.h"
#include "report/csv_writer.h"

namespace {

// A sink that stores into the table through the sink interface, as the live paths do.
class CheckingSink final : public velmora4::RecordSink {
 public:
  explicit CheckingSink(velmora4::DecodingState& state) : table_(state) {}
  velmora4::TelemetryRecord* nextRecord() override { return nullptr; }
  void recordDone() override {}
  [[nodiscard]] bool keepsFrames() const override { return table_.keepsFrames(); }
  bool keepFrame(std::span<const std::uint8_t, velmora4::kTelemetryFrameLength> frame, std::string_view stamp) override {
    return table_.keepFrame(frame, stamp);
  }
  [[nodiscard]] bool outOfMemory() const override { return table_.outOfMemory(); }

 private:
  velmora4::TableSink table_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static velmora4::DecodingState state;  // shared across inputs, as a long-running window's is
  state.recordCount = 0;
  // "\xFF\xFE\xFD" separates the files of one run.
  constexpr std::string_view kSeparator("\xFF\xFE\xFD", 3);
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::uint64_t telemetry = 0;
  for (int file = 0; file < 4 && (file == 0 || !rest.empty()); ++file) {
    const std::size_t cut = rest.find(kSeparator);
    const std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + kSeparator.size());
    const int before = state.recordCount;
    CheckingSink sink(state);
    const velmora4::FileOutcome out = velmora4::decodeLogBytes(
        state, {reinterpret_cast<const std::uint8_t*>(part.data()), part.size()}, {&sink, {}});
    telemetry += out.counts.telemetryFrames;
    if (state.recordCount < before || state.recordCount > velmora4::kRecordCapacity) std::abort();
    if (static_cast<std::uint64_t>(state.recordCount - before) + out.counts.beyondCapacity + out.counts.leftOutForMemory !=
        out.counts.telemetryFrames) {
      std::abort();
    }
    if (out.warnings.size() > velmora4::FileOutcome::kMaxWarnings) std::abort();
    for (const auto& w : out.warnings) {
      if (w.offset >= part.size() && part.size() > 0) std::abort();
    }
  }
  std::ostringstream csv;
  velmora4::writeCsv(csv, velmora4::catalogueCaptions(), state.RecordTable, 1, state.recordCount, ",");
  for (int n = 1; n <= state.recordCount; ++n) {
    if (state.RecordTable.source(n).size() != velmora4::kSourceLength) std::abort();
  }
  (void)telemetry;
  return 0;
}
