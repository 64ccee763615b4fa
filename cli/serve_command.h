// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's replay server: the run's logs served as a KISS TNC's TCP port.
#pragma once

#include <csignal>
#include <iosfwd>

#include "cli/decode_command.h"
#include "io/tnc_link.h"

namespace velmora4 {

// --serve-kiss: a bare port listens on loopback; port 0 lets the system choose.
inline constexpr EndpointRules kServeEndpoint{"--serve-kiss", "127.0.0.1", true};

// Opens every input, listens on options.serveKiss, reads the run into memory once and serves it
// until it ends (paced, not looping) or `interrupted` turns non-zero. Messages go to `err`.
int runServeCommand(const DecodeCommandOptions& options, std::ostream& err,
                    const volatile std::sig_atomic_t& interrupted);

}  // namespace velmora4
