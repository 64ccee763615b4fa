// SPDX-License-Identifier: GPL-3.0-or-later
// A build without an HTTP client for the line protocol upload (the Windows build, for now):
// --influx-url is refused as a wrong argument, in words, before anything is read. Nothing
// here is ever reached past that refusal.
#include <ostream>

#include "cli/decode_command.h"
#include "cli/influx_upload.h"
#include "cli/influx_writer.h"

namespace velmora4 {

bool influxUploadBuilt() { return false; }

std::optional<std::string> influxWriteUrl(const std::string&, std::string& error) {
  error = "--influx-url is not in this build of velmora4-decode (it has no HTTP client); "
          "write line protocol to a file with --format influx, or send it from the Linux build";
  return std::nullopt;
}

std::optional<InfluxCredentials> influxCredentialsFromEnvironment(std::string& error) {
  (void)influxWriteUrl({}, error);
  return std::nullopt;
}

std::unique_ptr<InfluxUpload> InfluxUpload::start(const std::string& url, std::size_t, bool, std::ostream& err) {
  std::string error;
  (void)influxWriteUrl(url, error);
  tell(err) << error << '\n';
  return nullptr;
}

void InfluxUpload::report() {}

int InfluxUpload::finish(bool) { return kExitFailure; }

InfluxWriter::~InfluxWriter() = default;

}  // namespace velmora4
