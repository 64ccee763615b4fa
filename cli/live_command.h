// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's live mode: decode a KISS TNC's TCP stream as it arrives.
#pragma once

#include <csignal>
#include <iosfwd>
#include <string>

#include "cli/decode_command.h"

namespace velmora4 {

// Connects to options.kissTcp, logs every received frame (with its receive stamp) to
// options.log when given, and writes a line in options.format for each telemetry frame, flushed
// at once, or sends it to options.influxUrl, until `interrupted` turns non-zero. A lost connection is retried with growing pauses.
int runLiveCommand(const DecodeCommandOptions& options, const std::string& decimalSeparator,
                   std::ostream& out, std::ostream& err, const volatile std::sig_atomic_t& interrupted);

}  // namespace velmora4
