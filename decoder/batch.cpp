// The batch loop shared by the window's open command and the command line.
#include "batch.h"

#include <algorithm>

namespace velmora4 {
namespace {

// Folds only A to Z, so bytes of UTF-8 or any other encoding compare as they are.
char foldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// A strict total order: paths compare with ASCII case folded, and only paths equal after folding
// fall back to their raw bytes, e.g. "A.log" < "a.log" < "b.log", since 'A' (65) lies below 'a'
// (97).
bool selectionLess(const std::string& a, const std::string& b) {
  const auto folded = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Comparing as unsigned char puts bytes from 0x80 up, such as UTF-8 sequences, after all
        // ASCII.
        return static_cast<unsigned char>(foldCase(x)) < static_cast<unsigned char>(foldCase(y));
      });
  if (folded) return true;
  const bool foldedEqual = std::equal(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return foldCase(x) == foldCase(y); });
  if (!foldedEqual) return false;
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

std::vector<std::string> sortedSelection(std::vector<std::string> paths) {
  std::stable_sort(paths.begin(), paths.end(), selectionLess);
  return paths;
}

RunOutcome decodeRun(DecodingState& state, const std::vector<std::string>& paths,
                     const DecodeOptions& options, const BatchHooks& hooks) {
  RunOutcome run;
  for (const std::string& path : paths) {
    // The stop flag is read only between files, so a file already begun is decoded to its end.
    if (options.stop && *options.stop) break;
    state.currentInputPath = path;
    if (hooks.beforeFile) hooks.beforeFile(path);
    const FileOutcome outcome = DecodeLogFile(state, path, options);
    // Counts are summed for failed files too; each failure keeps its path with its error.
    run.counts += outcome.counts;
    if (!outcome.ok()) run.failures.emplace_back(path, outcome.error);
    if (hooks.afterFile) hooks.afterFile(path, outcome);
  }
  return run;
}

}  // namespace velmora4
