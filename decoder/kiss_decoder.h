// SPDX-License-Identifier: GPL-3.0-or-later
// Reads KISS-framed logs: undoes framing and escapes into the frame buffer, tracks time-stamp
// frames and decodes each telemetry frame into a record handed to a sink.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/input_file.h"
#include "decoder/record_table.h"

namespace velmora4 {

inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;
inline constexpr std::uint8_t kStampMarker = 9;
inline constexpr int kTelemetryMarkerPosition = 9;

enum class FrameProblem {
  CutOff,          // the file ended inside a frame
  ShortFrame,      // too short for the telemetry layout
  BrokenEscape,    // FESC followed by anything but TFEND or TFESC
  BeyondCapacity,  // a telemetry frame the sink could not keep
  Oversized,       // more than 512 bytes; decoded from its first 512
  Noise,           // bytes before the first FEND; told only to DecodeOptions::onWarning
};

// Whether a frame with this problem is one the decoder passed over: cut off, too short, or
// with a broken escape.
[[nodiscard]] constexpr bool passesOver(FrameProblem problem) {
  return problem == FrameProblem::CutOff || problem == FrameProblem::ShortFrame || problem == FrameProblem::BrokenEscape;
}

struct FrameWarning {
  FrameProblem problem;
  std::uint64_t offset;  // of the frame's opening FEND, or of the broken escape's FESC
  std::uint64_t length = 0;  // Noise: how many bytes
  // Told to DecodeOptions::onWarning: the instant of the stamp the frame came under, if usable,
  // and the offset of the frame's opening FEND (a frame may have several broken escapes).
  std::optional<std::int64_t> stampMs = std::nullopt;
  std::uint64_t frameOffset = 0;
};

// A frame the decoder passed over (cut off, too short, with a broken escape), or the noise
// before a file's first FEND, with the bytes it held: kept with the run, so that it can be
// looked at without reading the log again.
struct PassedOverFrame {
  FrameProblem problem;
  std::uint64_t offset;             // as its warning's
  std::uint64_t length = 0;         // bytes in all: the frame's own (unescaped), or the noise
  std::vector<std::uint8_t> bytes;  // the first kKeptBytes of them
  std::optional<std::int64_t> stampMs = std::nullopt;  // of the stamp it came under, if usable
  std::uint64_t frameOffset = 0;  // of the frame's opening FEND: one frame may be listed twice

  static constexpr std::size_t kKeptBytes = 512;
  friend bool operator==(const PassedOverFrame&, const PassedOverFrame&) = default;
};

struct DecodeCounts {
  std::uint64_t telemetryFrames = 0;  // accepted, kept or not
  std::uint64_t stampFrames = 0;
  std::uint64_t framesCutOff = 0;
  std::uint64_t shortFrames = 0;
  std::uint64_t brokenEscapes = 0;
  std::uint64_t beyondCapacity = 0;
  std::uint64_t leftOutForMemory = 0;  // telemetry frames the sink had no memory for
  std::uint64_t oversizedFrames = 0;
  std::uint64_t framesCutAtLimit = 0;  // live: longer than kLongestLiveFrame, the rest dropped

  DecodeCounts& operator+=(const DecodeCounts& other);
};

struct FileOutcome {
  bool opened = false;
  std::string error;  // why the file could not be opened or read to its end; empty when it was
  std::uint64_t bytesRead = 0;
  std::uint64_t noiseBytes = 0;  // before the first FEND: part of no frame
  DecodeCounts counts;
  std::vector<FrameWarning> warnings;  // the first kMaxWarnings, in file order
  std::vector<PassedOverFrame> passedOver;  // the first kMaxPassedOver, in file order
  bool stopped = false;                // ended early on request, not at the end of the file

  static constexpr std::size_t kMaxWarnings = 64;
  static constexpr std::size_t kMaxPassedOver = 64;
  [[nodiscard]] bool ok() const { return opened && error.empty(); }
};

// Receives decoded records. The decoder fills the record nextRecord() returns, then calls
// recordDone(); a null record means the frame cannot be kept (it is counted, not decoded).
// A sink that keeps frames rather than values says so, and is then handed each telemetry
// frame's own bytes and stamp through keepFrame() instead; no value is computed for it.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual TelemetryRecord* nextRecord() = 0;
  virtual void recordDone() = 0;
  // A record of the run that a filter in front of this sink left out. A sink that numbers its
  // records by the ones before them counts it; the rest ignore it.
  virtual void recordPassedOver(const TelemetryRecord&) {}
  [[nodiscard]] virtual bool keepsFrames() const { return false; }
  // To a sink that keeps frames, before each: the file offset of the frame's opening FEND.
  virtual void frameAt(std::uint64_t /*offset*/) {}
  // False: the frame could not be kept (beyond the capacity, or no memory).
  virtual bool keepFrame(std::span<const std::uint8_t, kTelemetryFrameLength> /*frame*/, std::string_view /*stamp*/) {
    return false;
  }
  // After keepFrame() said false: whether memory ran out, so that the frame is counted as left
  // out for want of memory and not as one beyond the capacity.
  [[nodiscard]] virtual bool outOfMemory() const { return false; }
};

// Stores records into the state's table from recordCount + 1 on, up to its capacity.
class TableSink final : public RecordSink {
 public:
  explicit TableSink(DecodingState& state) : state_(state) {}
  TelemetryRecord* nextRecord() override { return nullptr; }
  void recordDone() override {}
  [[nodiscard]] bool keepsFrames() const override { return true; }
  bool keepFrame(std::span<const std::uint8_t, kTelemetryFrameLength> frame, std::string_view stamp) override;
  [[nodiscard]] bool outOfMemory() const override { return state_.tableOutOfMemory; }

 private:
  DecodingState& state_;
};

struct DecodeOptions {
  RecordSink* sink = nullptr;       // null: the state's own table
  std::function<void()> onFrame;    // after every frame and read block; the window yields here
  std::function<void(std::uint64_t bytesRead)> onBlock;  // after each block read, with the file's bytes so far
  const bool* stop = nullptr;       // when it turns true (seen after a frame), reading ends
  std::function<void(const FrameWarning&)> onWarning;  // every warning as it is found, and noise
};

// Decodes one log file into the run: records go to the sink in file order, recordCount grows
// only through the table sink. Never throws; the outcome tells what happened.
FileOutcome DecodeLogFile(DecodingState& state, const std::string& path,
                          const DecodeOptions& options = {});
// The same for an input already opened. While a pipe or FIFO has nothing to read, onFrame is
// called every few milliseconds and `stop` is honoured.
FileOutcome DecodeLogFile(DecodingState& state, InputFile& input, const DecodeOptions& options = {});

// Decodes a byte stream that arrives piece by piece (a live connection) exactly as
// DecodeLogFile decodes the same bytes from a file.
class KissStream {
 public:
  // `startOffset` is the file offset of the first byte fed (for a part of a file, which then
  // begins at a FEND), and `initialStamp` the stamp the file's earlier part left pending.
  KissStream(DecodingState& state, DecodeOptions options, std::uint64_t startOffset = 0,
             std::string initialStamp = {});
  ~KissStream();
  KissStream(const KissStream&) = delete;
  KissStream& operator=(const KissStream&) = delete;

  void feed(std::span<const std::uint8_t> bytes);
  // Frames the receiver cut before they reached the stream.
  void countFramesCut(std::size_t n);
  // The input ended: a frame still open is counted as cut off.
  void finish();
  [[nodiscard]] const FileOutcome& outcome() const;
  [[nodiscard]] const std::string& pendingStamp() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The same for a log already in memory, as if it were one file.
FileOutcome decodeLogBytes(DecodingState& state, std::span<const std::uint8_t> bytes,
                           const DecodeOptions& options = {});

}  // namespace velmora4
