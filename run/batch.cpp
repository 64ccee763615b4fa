// SPDX-License-Identifier: GPL-3.0-or-later
// The batch loop shared by the window's open command and the command line.
#include "run/batch.h"

#include "decoder/ascii_case.h"

#include <algorithm>
#include <optional>

namespace velmora4 {
bool selectionLess(const std::string& a, const std::string& b) {
  // Letters are folded and compared as unsigned bytes, so bytes of 0x80 and above sort after
  // ASCII; "a_b" comes before "aB", since '_' (0x5F) is below 'b' (0x62).
  const auto folded = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(asciiLower(x)) < static_cast<unsigned char>(asciiLower(y));
      });
  if (folded) return true;
  // Being not less when folded, a is less only if the two are equal when folded; otherwise b comes
  // first.
  const bool foldedEqual = std::equal(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
  if (!foldedEqual) return false;
  // The tie is broken by plain bytes: "A.kss" comes before "a.kss", since 'A' (0x41) is below 'a'
  // (0x61).
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

std::vector<std::string> sortedSelection(std::vector<std::string> paths) {
  // Stable, so identical paths keep their given order.
  std::stable_sort(paths.begin(), paths.end(), selectionLess);
  return paths;
}

std::uint64_t passedOverCount(const FileOutcome& outcome) {
  const DecodeCounts& c = outcome.counts;
  // Any amount of noise bytes counts as one passed-over item.
  return c.framesCutOff + c.shortFrames + c.brokenEscapes + (outcome.noiseBytes > 0 ? 1 : 0);
}

void addPassedOver(RunOutcome& run, const std::string& path, const FileOutcome& outcome) {
  std::uint64_t listed = 0;
  for (const PassedOverFrame& frame : outcome.passedOver) {
    // The run keeps at most 256 entries across all files; later ones are only counted.
    if (run.passedOver.size() >= RunOutcome::kMaxPassedOver) break;
    run.passedOver.push_back({path, frame});
    ++listed;
  }
  // Adds what went unlisted: a count of 10 with 4 listed adds 6; min keeps a file that lists more
  // than it counts from wrapping the subtraction.
  run.passedOverLeftOut += passedOverCount(outcome) - std::min(listed, passedOverCount(outcome));
}

namespace {

// Each input is opened when its turn comes, and only then.
template <typename OpenInput>
RunOutcome decodeEach(DecodingState& state, std::size_t count, const OpenInput& inputAt,
                      const DecodeOptions& options, const BatchHooks& hooks) {
  RunOutcome run;
  for (std::size_t i = 0; i < count; ++i) {
    // The stop flag is read only between files, so the file being decoded runs to its end.
    if (options.stop && *options.stop) break;
    InputFile& input = inputAt(i);
    if (hooks.beforeFile) hooks.beforeFile(input.path());
    std::optional<FileOutcome> otherwise;
    if (hooks.decodeOtherwise) otherwise = hooks.decodeOtherwise(input);
    // The hook's result replaces normal decoding for this input; the same counting follows in both
    // cases.
    const FileOutcome outcome = otherwise ? std::move(*otherwise) : DecodeLogFile(state, input, options);
    run.counts += outcome.counts;
    addPassedOver(run, input.path(), outcome);
    // A failed file is recorded and the run goes on to the next.
    if (!outcome.ok()) run.failures.emplace_back(input.path(), outcome.error);
    if (hooks.afterFile) hooks.afterFile(input.path(), outcome);
  }
  return run;
}

}  // namespace

RunOutcome decodeRun(DecodingState& state, const std::vector<std::string>& paths,
                     const DecodeOptions& options, const BatchHooks& hooks) {
  // emplace destroys the previous input before opening the next, so only one file is open at a
  // time.
  std::optional<InputFile> current;
  return decodeEach(
      state, paths.size(), [&](std::size_t i) -> InputFile& { return current.emplace(paths[i]); }, options, hooks);
}

RunOutcome decodeRun(DecodingState& state, std::vector<InputFile>& inputs, const DecodeOptions& options,
                     const BatchHooks& hooks) {
  return decodeEach(state, inputs.size(), [&](std::size_t i) -> InputFile& { return inputs[i]; }, options, hooks);
}

}  // namespace velmora4
