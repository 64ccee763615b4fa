// SPDX-License-Identifier: GPL-3.0-or-later
// The run of a command that works without a window (--export-chart, --report): the logs decoded
// as one run in the window's order, every record kept, and the one file written from it.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "decoder/pass_table.h"
#include "decoder/record_table.h"
#include "run/batch.h"

namespace velmora4 {

class HeadlessRun {
 public:
  HeadlessRun() = default;
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;

  // False when a log could not be read to its end or memory ran out before every record was
  // kept; every failure, and the frames passed over, are told on `err`. All logs are opened first, each once: the same FIFO named twice
  // is read once, as the other programs read it. `limitsFile` is read too: it is never written.
  bool decode(std::vector<std::string> logs, const std::optional<std::string>& limitsFile, std::ostream& err);
  // Writes `bytes` to `out` (never over one of the files read), or says why nothing was written
  // (no bytes: `why`). The exit status.
  int write(const std::string& out, const QByteArray& bytes, const std::string& why, std::ostream& err) const;

  DecodingState state;
  RunOutcome outcome;
  std::vector<std::string> logs;                              // in the run's order
  std::vector<std::string> read;                              // the logs and the limits file
  std::vector<std::pair<std::string, std::uint64_t>> files;  // each log and its telemetry frames
  std::vector<PassFigures> passes;  // as the decoder's --passes tells them
};

}  // namespace velmora4
