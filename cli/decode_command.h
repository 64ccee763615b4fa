// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line decoder: arguments in, files and messages out.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/output_format.h"
#include "cli/progress_meter.h"
#include "cli/record_filters.h"
#include "decoder/pass_table.h"

namespace velmora4 {

class InputFile;

inline constexpr std::uint64_t kPiecesFrom = std::uint64_t{64} << 20;

struct DecodeCommandOptions {
  std::vector<std::string> inputs;
  std::optional<std::string> output;  // "-" is standard output
  std::optional<long long> reportRecord;  // --tlm N
  std::optional<long long> hexdumpRecord;  // --hexdump N
  std::optional<std::string> kissTcp;     // --kiss-tcp HOST:PORT: live mode
  std::optional<std::string> log;         // --log FILE, with --kiss-tcp
  std::optional<std::string> serveKiss;   // --serve-kiss [HOST:]PORT: replay the logs to clients
  std::optional<double> speed;            // --speed X, with --serve-kiss; 0: as fast as each reads
  bool loop = false;                      // --loop, with --serve-kiss
  OutputFormat format = OutputFormat::Csv;  // --format
  std::optional<std::string> influxUrl;    // --influx-url URL: lines to the server, no file
  std::optional<std::size_t> influxQueue;  // --influx-queue LINES
  std::optional<std::string> limits;      // --limits FILE
  std::optional<RecordRange> records;     // --records A-B
  bool passes = false;                    // --passes: the pass table instead of the records
  std::optional<double> passGap;          // --pass-gap SECONDS
  bool merge = false;                     // --merge: several stations' logs of the same passes
  std::optional<double> mergeWindow;      // --merge-window SECONDS
  bool quiet = false;
  bool verbose = false;  // one line per damaged frame
  bool help = false;
  bool version = false;
  // A regular file of at least this many bytes is decoded on every core. No argument sets
  // it: it is here so that tests can decode a small file in pieces.
  std::uint64_t piecesFrom = kPiecesFrom;
  // What main() finds about the process; no argument sets these. A progress meter is drawn on
  // standard error when it is a terminal, unless the output itself goes to that terminal.
  bool standardErrorIsTerminal = false;
  bool standardOutputIsTerminal = false;
  int terminalColumns = 0;  // 0: not known
  // The run's size from which the meter is drawn; for tests, as piecesFrom.
  std::uint64_t meterFrom = kMeterFrom;
};

// Parses the arguments after the program name. No value, and a reason in `error`, when they
// make no command.
[[nodiscard]] std::optional<DecodeCommandOptions> parseDecodeArguments(
    const std::vector<std::string>& args, std::string& error);

// Runs the command; the result is the process's exit status.
int runDecodeCommand(const DecodeCommandOptions& options, const std::string& decimalSeparator,
                     std::ostream& out, std::ostream& err);

// Opens every input once and puts them in the run's order; false after telling each one that
// cannot be read, in the order given.
bool openInputs(const std::vector<std::string>& paths, std::vector<InputFile>& inputs, std::ostream& err);

// Starts a message on standard error: writes "velmora4-decode: " and returns the stream.
std::ostream& tell(std::ostream& err);
// "standard output", with the reason the system gave for the failed write to `out` when it
// gave one: kept by a WriteFailureKeeper on `out`, else errno as it is now.
[[nodiscard]] std::string standardOutputFailure(const std::ostream& out);

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitAlarm = 3;  // --limits: a value was outside an alarm range

inline constexpr const char* kDecodeUsage =
    "Usage: velmora4-decode [-o FILE|-] [--format F] [--tlm N] [--records A-B] [--limits FILE]\n"
    "                       [--quiet|--verbose] FILE...\n"
    "       velmora4-decode --hexdump N [-o FILE|-] [--quiet|--verbose] FILE...\n"
    "       velmora4-decode --passes [--pass-gap S] [-o FILE|-] [--format F] [--quiet|--verbose]\n"
    "                       FILE...\n"
    "       velmora4-decode --merge [--merge-window S] [any of the above but --kiss-tcp] FILE...\n"
    "       velmora4-decode --kiss-tcp HOST:PORT [--log FILE] [-o FILE|-] [--format F] [--quiet]\n"
    "       velmora4-decode [--kiss-tcp HOST:PORT [--log FILE]] --influx-url URL [--influx-queue N]\n"
    "                       [FILE...]\n"
    "       velmora4-decode --serve-kiss [HOST:]PORT [--speed X] [--loop] [--quiet] FILE...\n"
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
    "  --format F         csv (the default), influx (line protocol: one line per frame, timed\n"
    "                     by its stamp read as UTC in ms; frames without one are left out and\n"
    "                     counted, live they take their receive time) or jsonl (one JSON object\n"
    "                     per frame); the file next to the input ends in .csv, .lp or .jsonl\n"
    "  --influx-url URL   send the frames as line protocol to a time-series database instead,\n"
    "                     in batches, e.g. http://127.0.0.1:8086/write?db=velmora4&precision=ms\n"
    "                     A token is read from VELMORA4_INFLUX_TOKEN, or a user and password from\n"
    "                     VELMORA4_INFLUX_USER and VELMORA4_INFLUX_PASSWORD; never from the URL.\n"
    "                     Messages show the URL with its query values masked.\n"
    "  --influx-queue N   lines kept while the server is away (default 20000), and at most\n"
    "                     256 MiB of them (some 250000 lines), whatever N; live, the oldest\n"
    "                     are dropped and counted when it is full, a log waits for room\n"
    "  --tlm N            write the text report of record N (1 is the first) instead\n"
    "  --hexdump N        print the frame of record N instead: its 111 bytes, 16 to a line with\n"
    "                     their positions, hex and printable text, then how each field's value\n"
    "                     is read from them; to standard output unless -o names a file\n"
    "  --records A-B      only records A to B (1 is the first; also A- and -B)\n"
    "  --passes           write the run's passes instead, one line each: start and end (UTC),\n"
    "                     seconds, frames, damaged frames, duplicates, the median spacing of\n"
    "                     frames and the longest silence (seconds), and an estimate of the\n"
    "                     frames missed; --format csv (the default, .passes.csv next to the\n"
    "                     input) or jsonl (.passes.jsonl, times as UTC milliseconds). It\n"
    "                     holds the spacing of each time stamp of the run: some 40 MB per\n"
    "                     million stamps (a stamp per frame, as live logs have)\n"
    "  --pass-gap S       stamps more than S seconds apart begin a new pass (default 300;\n"
    "                     above 0, up to 604800: a week)\n"
    "  --merge            the files are several stations' logs of the same passes: their\n"
    "                     records in order of stamp time, a frame whose bytes another file\n"
    "                     holds within the merge window kept once (a copy stands for one\n"
    "                     frame of each other file; frames before a file's first stamp are\n"
    "                     paired by their order); line protocol tells the files that heard\n"
    "                     each frame as heard_by=N, JSON lines by path. Standard error tells\n"
    "                     each file's frames, those only it heard and its duplicates, and\n"
    "                     copies that differ in one or two bytes (both are kept; --verbose\n"
    "                     lists them). It holds every frame read: about 250 MB a million\n"
    "                     frames\n"
    "  --merge-window S   copies of a frame lie up to S seconds apart (default 30; above 0,\n"
    "                     up to 3600)\n"
    "  --limits FILE      tell each value outside its field's warning or alarm range on\n"
    "                     standard error; the exit status is then 3 when any alarm was seen\n"
    "                     (a file that gives no valid range at all is a wrong argument)\n"
    "  --kiss-tcp HOST:PORT  decode a KISS TNC's TCP stream live (TNCs often serve port\n"
    "                     8001): one CSV line per telemetry frame as it arrives, to standard\n"
    "                     output unless -o names a file (created at the first telemetry\n"
    "                     frame), until interrupted (Ctrl+C). A connect attempt gives up\n"
    "                     after 10 s; a failed or lost connection is retried with growing\n"
    "                     pauses. Frames longer than 64 KiB are cut there.\n"
    "  --log FILE         with --kiss-tcp: append every received frame to FILE, each after a\n"
    "                     time-stamp frame of its receive time; FILE decodes like any log.\n"
    "                     A failed write ends the run; FILE keeps its whole frames.\n"
    "  --serve-kiss [HOST:]PORT  serve the run's frames as a KISS TNC's TCP port does, to every\n"
    "                     client that connects, on 127.0.0.1 unless HOST names another numeric\n"
    "                     address (0.0.0.0 for all, [::1] for IPv6; localhost is 127.0.0.1);\n"
    "                     port 0 lets the system choose, and the address is told on standard\n"
    "                     error. Each frame goes out as the log holds it, between FENDs\n"
    "                     (damaged ones too); bytes outside frames (before a log's first FEND,\n"
    "                     a frame cut off at its end) do not. Where a log ends under a time\n"
    "                     stamp, an empty stamp frame (FEND 09 FEND) follows it, so that the\n"
    "                     next log's first frames do not take that stamp. A client that has\n"
    "                     closed its sending side and had nothing for 2 s is sent a lone FEND,\n"
    "                     which KISS readers pass over, so that one that has left is noticed.\n"
    "                     The logs are held in memory: their size plus 32 MB per million\n"
    "                     frames (stamp frames count). A run of more than 512 MiB or 8000000\n"
    "                     frames (an endless input, too) is refused, and nothing is served.\n"
    "  --speed X          with --serve-kiss: at the pace of the logs' time stamps (1, the\n"
    "                     default), X times faster (0.001 to 10000000), or 0: as fast as each\n"
    "                     client reads. A silence of more than 300 s between stamps (the pass\n"
    "                     gap) is cut to 300 s; a stamp earlier than the one before goes at\n"
    "                     once. Paced, the run is one timeline that starts with the first\n"
    "                     client; a later one hears it from where it is, and the end of the\n"
    "                     run (its queues given 2 s to empty) ends the server. A client more\n"
    "                     than 1 MiB behind loses its oldest whole frames, counted on\n"
    "                     standard error. At 0, each client gets the run from its start, once\n"
    "                     (then the connection stays open and quiet), until interrupted\n"
    "                     (Ctrl+C).\n"
    "  --loop             with --serve-kiss: start the run over at its end, for ever\n"
    "  -q, --quiet        do not report damaged frames, the connection or the file written\n"
    "                     on standard error\n"
    "  -v, --verbose      tell each damaged frame as FILE:OFFSET: PROBLEM, and the bytes\n"
    "                     before the first FEND as noise\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "\n"
    "The decimal separator follows the locale (LC_NUMERIC). Every input is opened before\n"
    "anything is written, and no output may replace an input. Messages, the file written\n"
    "among them, go to standard error. Exit status: 0 done, 1 an input or output failed,\n"
    "2 wrong arguments (a --limits file that cannot be read or gives no valid range among\n"
    "them), 3 a value outside an alarm range (--limits).\n";

// kDecodeUsage as this build has it: without the upload where it has no HTTP client, with the
// decimal separator's origin of its system.
[[nodiscard]] std::string decodeUsage();

}  // namespace velmora4
