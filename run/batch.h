// SPDX-License-Identifier: GPL-3.0-or-later
// One run over a selection of log files: their order, and the loop that decodes them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "decoder/kiss_decoder.h"

namespace velmora4 {

// The order of a selection: full paths compared with every character lower-cased (so "_" sorts
// before letters); paths equal that way keep plain character order. UTF-8 is compared byte by
// byte, which is code point order; only ASCII letters are folded.
[[nodiscard]] bool selectionLess(const std::string& a, const std::string& b);
[[nodiscard]] std::vector<std::string> sortedSelection(std::vector<std::string> paths);

struct BatchHooks {
  // Decodes an input another way when it can (a large file on every core); no value: as usual.
  std::function<std::optional<FileOutcome>(InputFile& input)> decodeOtherwise;
  std::function<void(const std::string& path)> beforeFile;
  std::function<void(const std::string& path, const FileOutcome& outcome)> afterFile;
};

// A passed-over frame and the input it was in.
struct PassedOverInRun {
  std::string path;
  PassedOverFrame frame;
};

struct RunOutcome {
  DecodeCounts counts;
  std::vector<std::pair<std::string, std::string>> failures;  // path, reason
  std::vector<PassedOverInRun> passedOver;  // the first kMaxPassedOver, in run order
  std::uint64_t passedOverLeftOut = 0;       // passed over beyond those, or beyond a file's own list

  static constexpr std::size_t kMaxPassedOver = 256;
};

// How many frames of a file were passed over (its noise counting as one), listed or not.
[[nodiscard]] std::uint64_t passedOverCount(const FileOutcome& outcome);
// Adds a file's passed-over frames to the run's, within the run's bound.
void addPassedOver(RunOutcome& run, const std::string& path, const FileOutcome& outcome);

// Decodes the paths in the order given, as one run: recordCount is not reset between files.
RunOutcome decodeRun(DecodingState& state, const std::vector<std::string>& paths,
                     const DecodeOptions& options = {}, const BatchHooks& hooks = {});
// The same for inputs already opened, in the order given.
RunOutcome decodeRun(DecodingState& state, std::vector<InputFile>& inputs, const DecodeOptions& options = {},
                     const BatchHooks& hooks = {});

}  // namespace velmora4
