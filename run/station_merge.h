// SPDX-License-Identifier: GPL-3.0-or-later
// Several stations' logs of the same passes as one run: their records in order of stamp time,
// each frame once, with the files that heard it. Each file is decoded through the merge's
// sink; finish() then orders and compares, and replay() hands the merged run on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "decoder/kiss_decoder.h"
#include "decoder/pass_table.h"

namespace velmora4 {

// Copies of one frame heard by several stations lie this close in stamp time, clocks apart by
// a few seconds included.
inline constexpr double kDefaultMergeWindowSeconds = 30;

// What one file brought to the merged run.
struct StationFigures {
  std::uint64_t frames = 0;      // telemetry frames decoded from it
  std::uint64_t onlyHere = 0;    // frames no other file holds
  std::uint64_t duplicates = 0;  // frames another file holds too, left out here
};

// Two frames of two files, close in time, that differ in one or two bytes: copies, one of them
// damaged on the way. Without a checksum in the frame, neither can be called right; both stay.
struct DifferingCopy {
  std::uint32_t fileA = 0;
  std::uint64_t offsetA = 0;  // of the frame's opening FEND
  std::uint32_t fileB = 0;
  std::uint64_t offsetB = 0;
  int bytes = 0;
};

class StationMerge {
 public:
  StationMerge(std::size_t files, double windowSeconds = kDefaultMergeWindowSeconds);
  StationMerge(const StationMerge&) = delete;
  StationMerge& operator=(const StationMerge&) = delete;
  ~StationMerge();

  // Decode file k through this sink (k in the run's order); its damaged frames go to
  // addDamaged() as the decoder warns of them.
  [[nodiscard]] RecordSink& sinkFor(std::uint32_t file);
  // For a run decoded file after file through one sink: nextFile() before each file, and the
  // frames go to that file's sink.
  [[nodiscard]] RecordSink& runSink();
  void nextFile();
  // File k is one read before under another name (a link): its frames are not a station's.
  void skipFile(std::uint32_t file);
  [[nodiscard]] bool skipped(std::uint32_t file) const { return skipped_.at(file); }
  [[nodiscard]] std::uint32_t currentFile() const { return currentFile_; }
  void addDamaged(std::uint32_t file, std::uint64_t frameOffset, std::optional<std::int64_t> stampMs);

  // Orders the records by stamp time (equal times keep the files' order; a record without a
  // usable stamp takes the time of the one before it in its file, or goes first), keeps each
  // frame once (the same bytes from another file within the window), and compares the rest.
  // `keepGoing` (when given) is asked every few thousand frames, so that a window answers;
  // false from it stops the merge, which then returns false and has no run to hand on.
  [[nodiscard]] bool finish(const std::function<bool()>& keepGoing = {});

  [[nodiscard]] const std::vector<StationFigures>& stations() const { return stations_; }
  [[nodiscard]] std::uint64_t differingCopyCount() const { return differingCount_; }
  [[nodiscard]] const std::vector<DifferingCopy>& differingCopies() const { return differing_; }  // the first kMostListed
  [[nodiscard]] std::size_t recordCount() const { return kept_.size(); }
  static constexpr std::size_t kMostListed = 256;
  static constexpr std::size_t kFramesBetweenLooks = 4096;
  // Near copies are looked for among this many frames before a frame, within the window:
  // copies lie seconds apart, and a run of many frames under one stamp stays linear.
  static constexpr std::size_t kMostCompared = 256;

  // Hands the merged records on in order: `before` is told the files that heard each one (in
  // the run's order), then the sink (if any) gets it. Damaged frames reach `passes`, when given, at
  // their time, and each record with its duplicates.
  // Returns how many frames the sink could not keep (beyond a table's capacity).
  std::uint64_t replay(RecordSink* sink,
                       const std::function<void(const std::vector<std::uint32_t>& heardBy)>& before = {},
                       PassTable* passes = nullptr, const std::function<bool()>& keepGoing = {}) const;

 private:
  // Millions of frames are kept: nothing of one owns memory of its own, so that a merge is
  // freed at once when the program ends.
  struct Heard {
    std::array<std::uint8_t, kTelemetryFrameLength> bytes;
    std::uint64_t stampAt;  // its stamp's text in stampTexts_
    std::uint32_t stampLength;
    std::int64_t time;  // for ordering: kNoTime before the file's first usable stamp
    bool ownTime;       // the stamp itself is usable
    std::uint32_t file;
    std::uint64_t offset;
  };
  static constexpr std::uint32_t kNoMore = UINT32_MAX;
  struct Kept {
    std::size_t heard;  // index into heard_
    std::int64_t lastTime;  // of its latest copy: a copy close to any other is one too
    std::uint32_t file;     // the file it was first kept from
    std::uint32_t copies = 0;         // heard by as many other files
    std::uint32_t moreAt = kNoMore;   // the latest of those in more_, each linked to the one before
  };
  struct OtherFile {
    std::uint32_t file;
    std::uint32_t before;
  };
  // The files that heard it, in their order.
  void hearersOf(const Kept& kept, std::vector<std::uint32_t>& files) const;
  [[nodiscard]] std::string_view stampOf(const Heard& h) const {
    return std::string_view(stampTexts_).substr(h.stampAt, h.stampLength);
  }
  // Damaged frames in a row under one stamp are one entry: a file of noise costs no memory.
  struct Damage {
    std::int64_t time;
    std::optional<std::int64_t> stampMs;
    std::uint32_t file;
    std::uint64_t frames;
    std::uint64_t lastFrameOffset;
  };
  class FileSink;
  class RunSink;

  std::int64_t windowMs_;
  std::vector<std::unique_ptr<FileSink>> sinks_;
  std::unique_ptr<RunSink> runSink_;
  std::uint32_t currentFile_ = 0;
  bool fileBegun_ = false;
  std::vector<bool> skipped_;
  std::vector<Heard> heard_;
  std::vector<Damage> damage_;
  std::vector<Kept> kept_;
  std::vector<OtherFile> more_;
  std::string stampTexts_;  // each stamp once per run of frames under it
  std::vector<StationFigures> stations_;
  std::vector<DifferingCopy> differing_;
  std::uint64_t differingCount_ = 0;
};

}  // namespace velmora4
