// The command-line decoder: arguments in, files and messages out.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace velmora4 {

struct DecodeCommandOptions {
  std::vector<std::string> inputs;
  std::optional<std::string> output;  // "-" is standard output
  std::optional<long long> reportRecord;  // --tlm N
  std::optional<std::string> kissTcp;     // --kiss-tcp HOST:PORT: live mode
  std::optional<std::string> log;         // --log FILE, with --kiss-tcp
  bool quiet = false;
  bool verbose = false;  // one line per damaged frame
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name. No value, and a reason in `error`, when they
// make no command.
[[nodiscard]] std::optional<DecodeCommandOptions> parseDecodeArguments(
    const std::vector<std::string>& args, std::string& error);

// Runs the command; the result is the process's exit status.
int runDecodeCommand(const DecodeCommandOptions& options, const std::string& decimalSeparator,
                     std::ostream& out, std::ostream& err);

// Starts a message on standard error: writes "velmora4-decode: " and returns the stream.
std::ostream& tell(std::ostream& err);

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

inline constexpr const char* kDecodeUsage =
    "Usage: velmora4-decode [-o FILE|-] [--tlm N] [--quiet|--verbose] FILE...\n"
    "       velmora4-decode --kiss-tcp HOST:PORT [--log FILE] [-o FILE|-] [--quiet]\n"
    "\n"
    "Decodes Velmora-4 KISS logs (.kss) as one run, in sorted order (full paths compared\n"
    "case-insensitively), and writes the run's CSV file: a header of the 43 field captions,\n"
    "then one line of 43 values per telemetry frame, fields ended by ';', lines by CR LF.\n"
    "Every frame is written, also past the window's capacity of 10000 records. A FILE of '-'\n"
    "is standard input.\n"
    "\n"
    "  -o, --output FILE  write to FILE instead of next to the last input\n"
    "                     (its name up to the first '.' of the file name, plus .csv or .tlm);\n"
    "                     '-' writes to standard output (so does a last input of '-')\n"
    "  --tlm N            write the text report of record N (1 is the first) instead\n"
    "  --kiss-tcp HOST:PORT  decode a KISS TNC's TCP stream live (TNCs often serve port\n"
    "                     8001): one CSV line per telemetry frame as it arrives, to standard\n"
    "                     output unless -o names a file (created at the first telemetry\n"
    "                     frame), until interrupted (Ctrl+C). A connect attempt gives up\n"
    "                     after 10 s; a failed or lost connection is retried with growing\n"
    "                     pauses. Frames longer than 64 KiB are cut there.\n"
    "  --log FILE         with --kiss-tcp: append every received frame to FILE, each after a\n"
    "                     time-stamp frame of its receive time; FILE decodes like any log\n"
    "  -q, --quiet        do not report damaged frames or the connection on standard error\n"
    "  -v, --verbose      tell each damaged frame as FILE:OFFSET: PROBLEM, and the bytes\n"
    "                     before the first FEND as noise\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "\n"
    "The decimal separator follows the locale (LC_NUMERIC). Every input is opened before\n"
    "anything is written, and no output may replace an input. Exit status: 0 done, 1 an input\n"
    "or output failed, 2 wrong arguments.\n";

}  // namespace velmora4
