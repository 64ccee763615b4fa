// SPDX-License-Identifier: GPL-3.0-or-later
// velmora4-decode: decodes KISS logs to the run's CSV file or one record's text report.
#include <clocale>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/decode_command.h"
#include "cli/live_command.h"
#include "cli/serve_command.h"
#include "cli/write_failure_keeper.h"
#include "io/process.h"
#include "io/terminal.h"
#include "run/out_of_memory.h"

namespace {

// Handed to catchInterrupts and then to the live or serve run, which keep going only while it
// stays zero; volatile sig_atomic_t is the type a signal handler may write.
volatile std::sig_atomic_t interrupted = 0;

int run(int argc, char** argv) {
  // Set before userDecimalSeparator is called, so whatever it reads of the locale is the user's
  // and not the default "C" locale.
  std::setlocale(LC_ALL, "");
  const std::string decimalSeparator = velmora4::userDecimalSeparator();
  std::ios::sync_with_stdio(false);
  const velmora4::WriteFailureKeeper standardOutput(std::cout);
  velmora4::allowManyOpenFiles();

  const std::vector<std::string> args = velmora4::programArguments(argc, argv);
  std::string error;
  auto options = velmora4::parseDecodeArguments(args, error);
  if (!options) {
    velmora4::tell(std::cerr) << error << "\nTry 'velmora4-decode --help'\n";
    return 2;
  }
  // --help and --version win over the network modes and fall through to runDecodeCommand; when
  // both --serve-kiss and a KISS TCP source are given, the server is run.
  if ((options->kissTcp || options->serveKiss) && !options->help && !options->version) {
    velmora4::catchInterrupts(interrupted);
    if (options->serveKiss) return velmora4::runServeCommand(*options, std::cerr, interrupted);
    return velmora4::runLiveCommand(*options, decimalSeparator, std::cout, std::cerr, interrupted);
  }
  // Terminal facts are gathered only for decoding files; the live and serve runs are never handed
  // them.
  options->standardErrorIsTerminal = velmora4::standardErrorIsTerminal();
  options->standardOutputIsTerminal = velmora4::standardOutputIsTerminal();
  options->terminalColumns = options->standardErrorIsTerminal ? velmora4::standardErrorColumns() : 0;
  return velmora4::runDecodeCommand(*options, decimalSeparator, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  velmora4::settleProcess();
  return velmora4::exitStatusTellingOutOfMemory("velmora4-decode", std::cerr, [&] { return run(argc, argv); });
}
