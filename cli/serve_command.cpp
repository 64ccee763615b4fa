// SPDX-License-Identifier: GPL-3.0-or-later
// The replay server on the command line: every input opened, the port taken, the run read
// into one buffer, then served; what happens to each client is told on standard error.
#include "cli/serve_command.h"

#include <charconv>
#include <iostream>
#include <vector>

#include "decoder/printable.h"
#include "io/input_file.h"
#include "io/kiss_listener.h"
#include "io/process.h"
#include "run/kiss_replay.h"
#include "run/replay_schedule.h"
#include "run/replay_server.h"

namespace velmora4 {
namespace {

// plural(1, "frame", "frames") gives "1 frame"; 0 and 3 take the plural form: "0 frames", "3
// frames".
std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// Fixed notation, as it was given: "10", "2.5".
std::string numberText(double value) {
  char text[64];
  // Fixed notation gives "2.5" rather than an exponent form. A value whose fixed form does not fit
  // 64 characters, such as 1e300, shows as "?".
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::string paceText(double speed, bool loop) {
  // 0 means no pacing, 1 the stamps' own pace, and any other value a multiple of it.
  std::string text = speed == 0 ? "as fast as each client reads"
                     : speed == 1 ? "at the pace of the stamps"
                                  : "at " + numberText(speed) + " times the pace of the stamps";
  return loop ? text + ", again and again" : text;
}

}  // namespace

int runServeCommand(const DecodeCommandOptions& options, std::ostream& err,
                    const volatile std::sig_atomic_t& interrupted) {
  std::string error;
  const std::optional<TncEndpoint> where = parseEndpoint(*options.serveKiss, kServeEndpoint, error);
  if (!where) {
    tell(err) << error << '\n';
    return kExitUsage;
  }
  std::vector<InputFile> inputs;
  // A missing or unreadable input ends the run before any port is taken.
  if (!openInputs(options.inputs, inputs, err)) return kExitFailure;
  // Messages must not end the server: standard error may be a pipe that a reader closed.
  ignoreBrokenPipes();
  const std::unique_ptr<KissListener> listener = KissListener::open(*where, error);
  if (!listener) {
    tell(err) << "cannot listen on " << where->text() << ": " << error << '\n';
    return kExitFailure;
  }

  const double speed = options.speed.value_or(1.0);
  ReplaySchedule schedule(speed);
  const auto keepWaiting = [&interrupted] { return interrupted == 0; };
  for (InputFile& input : inputs) {
    // Once interrupted, no further log is read. keepWaiting also lets readLog stop partway
    // through, and an interruption while reading returns kExitOk with nothing served.
    const std::string failure = interrupted ? std::string() : schedule.readLog(input, keepWaiting);
    if (interrupted) {
      tell(err) << "stopped while reading " << printable(input.path()) << ": nothing was served\n";
      return kExitOk;
    }
    if (!failure.empty()) {
      tell(err) << "cannot read " << printable(input.path()) << ": " << failure << '\n';
      return kExitFailure;
    }
  }
  // Logs that hold no frame end the run with a failure, before any client is served.
  if (schedule.logFrames() == 0) {
    tell(err) << "the logs hold no frame: there is nothing to serve\n";
    return kExitFailure;
  }
  // Called only after every log has been read into the schedule.
  if (options.loop) schedule.prepareLoop();

  // The warning appears only when pacing was asked for; at speed 0 the stamps do not matter.
  if (speed > 0 && !schedule.hasStamps()) {
    tell(err) << "no frame has a usable time stamp: the run is not paced, its frames go out at once\n";
  }
  tell(err) << "serving " << plural(schedule.logFrames(), "frame", "frames") << " of "
            << plural(inputs.size(), "file", "files") << " on " << listener->address().text() << ", "
            << paceText(speed, options.loop) << '\n';
  KissReplay replay(schedule, options.loop);
  ReplayServerEvents events;
  // In quiet mode joined, fellBehind and left stay empty. refused is always set, so refusals are
  // still counted for the final line.
  if (!options.quiet) {
    events.joined = [&](const std::string& peer) { tell(err) << "client " << peer << " connected\n"; };
    events.fellBehind = [&](const std::string& peer) {
      // The shift gives the bound in MiB: a bound of 1<<24 bytes prints 16.
      tell(err) << "client " << peer << " is more than " << (kReplayQueueBound >> 20)
                << " MiB behind: its oldest frames are dropped\n";
    };
    events.left = [&](const std::string& peer, const std::string& reason, const ReplayClientFigures& figures) {
      tell(err) << "client " << peer << " disconnected (" << reason << "): "
                << plural(figures.framesSent, "frame", "frames") << " sent, " << figures.framesDropped << " dropped\n";
    };
  }
  // A storm of connections is told once, and counted at the end.
  std::uint64_t refused = 0;
  events.refused = [&](const std::string& peer) {
    // The post-increment makes only the first refusal print a message, while every refusal is
    // counted.
    if (refused++ == 0) {
      tell(err) << "client " << peer << " refused: " << KissListener::kMostClients
                << " clients are connected (further refusals are counted at the end)\n";
    }
  };
  // Blocks until the replay ends or keepWaiting turns false.
  const ReplayServerSummary summary = serveReplay(*listener, replay, events, keepWaiting);
  // The summary is printed even in quiet mode, and says whether the replay ran out or was stopped.
  tell(err) << (summary.replayEnded ? "the replay ended: " : "stopped: ")
            << plural(summary.clients, "client", "clients") << " served, "
            << plural(summary.framesDropped, "frame", "frames") << " dropped"
            << (refused > 0 ? ", " + plural(refused, "connection", "connections") + " refused" : std::string()) << '\n';
  // Both an ended replay and an interrupt count as success.
  return kExitOk;
}

}  // namespace velmora4
