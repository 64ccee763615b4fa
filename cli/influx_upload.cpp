// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/influx_upload.h"

#include "decoder/stamp_time.h"

namespace velmora4 {
namespace {
// A live run's finish() waits at most this long for the queue to drain; a log run passes no
// deadline and waits until the writer stops.
constexpr std::chrono::milliseconds kLiveFinishDeadline{500};
}  // namespace

std::unique_ptr<InfluxUpload> InfluxUpload::start(const std::string& url, std::size_t queueLines, bool live,
                                                  std::ostream& err) {
  std::string error;
  const std::optional<std::string> writeUrl = influxWriteUrl(url, error);
  std::optional<InfluxCredentials> credentials;
  // Credentials are read only once the URL passes, so `error` holds the first problem found.
  if (writeUrl) credentials = influxCredentialsFromEnvironment(error);
  if (!writeUrl || !credentials) {
    err << "velmora4-decode: " << error << '\n';
    return nullptr;
  }
  InfluxSettings settings;
  settings.live = live;
  settings.queueLines = queueLines;
  return std::unique_ptr<InfluxUpload>(new InfluxUpload(*writeUrl, std::move(*credentials), settings, err));
}

// url_ is declared before writer_, so it masks `url` before the writer's initialiser moves it
// away.
InfluxUpload::InfluxUpload(std::string url, InfluxCredentials credentials, InfluxSettings settings,
                           std::ostream& err)
    : url_(maskedUrl(url)),
      live_(settings.live),
      err_(err),
      writer_(std::move(url), std::move(credentials), settings),
      sink_(
          [this](std::string_view line) {
            writer_.push(line);
            report();
            // A log is read to its end all the same, so that the summary counts every line that
            // was not sent; a live run ends with its link.
            stop_ = live_ && writer_.stopped();
          },
          settings.live ? LineProtocolSink::Clock(millisecondsNow) : LineProtocolSink::Clock()) {}

void InfluxUpload::report() {
  for (const std::string& message : writer_.takeMessages()) err_ << "velmora4-decode: " << message << '\n';
}

int InfluxUpload::finish(bool quiet) {
  const InfluxTotals totals =
      writer_.finish(live_ ? std::optional(kLiveFinishDeadline) : std::optional<std::chrono::milliseconds>());
  report();
  if (!quiet) {
    // The frames the sink left out, told unless quiet.
    const std::string leftOut = leftOutSummary(sink_.counts());
    if (!leftOut.empty()) err_ << "velmora4-decode: " << leftOut << '\n';
  }
  // Any dropped, refused or unsent line, or a failed writer, makes the exit status 1 and prints
  // the breakdown even under `quiet`; e.g. 10 delivered and 2 dropped prints "10 lines written to
  // URL; 2 dropped from the full queue".
  const bool complete = !totals.failed && totals.dropped == 0 && totals.rejected == 0 && totals.unsent == 0;
  if (complete) {
    if (quiet) return 0;
    err_ << "velmora4-decode: " << totals.delivered << " line" << (totals.delivered == 1 ? "" : "s") << " written to " << url_ << '\n';
    return 0;
  }
  err_ << "velmora4-decode: " << totals.delivered << " line" << (totals.delivered == 1 ? "" : "s")
       << " written to " << url_;
  if (totals.dropped) err_ << "; " << totals.dropped << " dropped from the full queue";
  if (totals.rejected) err_ << "; " << totals.rejected << " refused by the server";
  if (totals.unsent) err_ << "; " << totals.unsent << " not sent";
  err_ << '\n';
  return 1;
}

}  // namespace velmora4
