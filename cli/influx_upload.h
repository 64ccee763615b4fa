// SPDX-License-Identifier: GPL-3.0-or-later
// A run's records sent to a time-series database: the line protocol sink feeding the HTTP
// writer, with the writer's messages and totals told on the command line's streams.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "cli/influx_writer.h"
#include "report/line_protocol.h"

namespace velmora4 {

class InfluxUpload {
 public:
  // Checks the URL and the credentials of the environment. No upload, and the reason on `err`,
  // when they cannot be used (wrong arguments). Live: frames without a usable stamp take their
  // receive time, a full queue drops its oldest lines, a failing server is retried until the end.
  static std::unique_ptr<InfluxUpload> start(const std::string& url, std::size_t queueLines, bool live,
                                             std::ostream& err);
  InfluxUpload(const InfluxUpload&) = delete;
  InfluxUpload& operator=(const InfluxUpload&) = delete;

  [[nodiscard]] RecordSink& sink() { return sink_; }
  // Turns true when the writer of a live run has given up (DecodeOptions::stop). A log is read
  // to its end all the same, so that every line not sent is counted.
  [[nodiscard]] const bool* stop() const { return &stop_; }
  [[nodiscard]] bool ended() const { return writer_.stopped(); }
  // Prints what the writer had to say since the last call. Call it from the thread that owns
  // `err`, now and then: the writer runs on a thread of its own.
  void report();
  // Sends what is still queued (live: for at most half a second, so Ctrl+C ends the program at
  // once), tells the totals (when all went well, only unless `quiet`), and returns the exit
  // status: 0 only when every line was written.
  int finish(bool quiet);

 private:
  InfluxUpload(std::string url, InfluxCredentials credentials, InfluxSettings settings, std::ostream& err);

  std::string url_;  // as shown
  bool live_;
  std::ostream& err_;
  InfluxWriter writer_;
  LineProtocolSink sink_;
  bool stop_ = false;
};

}  // namespace velmora4
