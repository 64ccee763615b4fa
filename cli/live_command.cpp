// POSIX sockets with poll(): the loop wakes every 200 ms to notice an interrupt, and never
// busy-waits.
#include "live_command.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "decode_summary.h"
#include "influx_upload.h"
#include "kiss_decoder.h"
#include "live_framer.h"

namespace velmora4 {
namespace {

constexpr int kPollMs = 200;
constexpr int kLongestPauseSeconds = 30;

// "host:port", "[v6 address]:port".
bool splitHostPort(const std::string& text, std::string& host, std::string& port) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  port = text.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return true;
}

int connectTo(const std::string& host, const std::string& port, std::string& reason) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    reason = gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      reason = std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

// Sleeps in short steps so an interrupt ends the pause at once.
void pause(int seconds, const volatile std::sig_atomic_t& interrupted) {
  for (int waited = 0; waited < seconds * 1000 && !interrupted; waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

int runLiveCommand(const DecodeCommandOptions& options, const std::string& decimalSeparator,
                   std::ostream& out, std::ostream& err, const volatile std::sig_atomic_t& interrupted) {
  std::string host, port;
  if (!splitHostPort(*options.kissTcp, host, port)) {
    err << "velmora4-decode: --kiss-tcp needs HOST:PORT, not '" << *options.kissTcp << "'\n";
    return 2;
  }
  const std::string where = host + ":" + port;
  std::unique_ptr<InfluxUpload> upload;
  if (options.influxUrl) {
    upload = InfluxUpload::start(*options.influxUrl, options.influxQueue.value_or(kDefaultQueueLines), true, err);
    if (!upload) return 2;
  }

  std::ofstream file;
  std::ostream* csv = &out;
  if (options.output && *options.output != "-") {
    file.open(*options.output, std::ios::binary | std::ios::trunc);
    if (!file) {
      err << "velmora4-decode: cannot write " << *options.output << ": " << std::strerror(errno) << '\n';
      return 1;
    }
    csv = &file;
  }
  // The log is appended to: an earlier log of that name is never lost.
  std::FILE* log = nullptr;
  if (options.log) {
    log = std::fopen(options.log->c_str(), "ab");
    if (!log) {
      err << "velmora4-decode: cannot write " << *options.log << ": " << std::strerror(errno) << '\n';
      return 1;
    }
  }

  std::optional<FormattedOutput> formatted;
  if (!upload) formatted.emplace(options.format, *csv, decimalSeparator, true);
  DecodingState state;
  KissStream stream(state, {upload ? &upload->sink() : &formatted->sink(), {}, nullptr});
  LiveFramer framer([] { return receiveStampText(std::chrono::system_clock::now()); });
  std::vector<std::uint8_t> received(1 << 16);
  std::vector<std::uint8_t> framed;
  int pauseSeconds = 1;
  int status = 0;

  const auto uploadEnded = [&] { return upload && upload->ended(); };
  while (!interrupted && status == 0 && !uploadEnded()) {
    std::string reason;
    const int fd = connectTo(host, port, reason);
    if (fd < 0) {
      if (!options.quiet) {
        err << "velmora4-decode: cannot connect to " << where << ": " << reason << "; retrying in "
            << pauseSeconds << " s\n";
      }
      pause(pauseSeconds, interrupted);
      pauseSeconds = std::min(pauseSeconds * 2, kLongestPauseSeconds);
      continue;
    }
    if (!options.quiet) err << "velmora4-decode: connected to " << where << '\n';
    pauseSeconds = 1;
    while (!interrupted && !uploadEnded()) {
      if (upload) upload->report();
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, kPollMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) continue;
      const ssize_t n = recv(fd, received.data(), received.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        reason = n == 0 ? "closed by the other end" : std::strerror(errno);
        break;
      }
      framed.clear();
      framer.receive({received.data(), static_cast<std::size_t>(n)}, framed);
      if (framed.empty()) continue;
      // Logged first, flushed, then decoded: what was received is never lost.
      if (log && (std::fwrite(framed.data(), 1, framed.size(), log) != framed.size() || std::fflush(log) != 0)) {
        err << "velmora4-decode: cannot write " << *options.log << ": " << std::strerror(errno) << '\n';
        status = 1;
        break;
      }
      stream.feed(framed);
      if (!*csv) {
        err << "velmora4-decode: cannot write the CSV output\n";
        status = 1;
        break;
      }
    }
    close(fd);
    framer.connectionLost();
    if (!interrupted && status == 0 && !uploadEnded()) {
      if (!options.quiet) {
        err << "velmora4-decode: connection to " << where << " lost (" << reason << "); retrying in "
            << pauseSeconds << " s\n";
      }
      pause(pauseSeconds, interrupted);
      pauseSeconds = std::min(pauseSeconds * 2, kLongestPauseSeconds);
    }
  }
  if (log && std::fclose(log) != 0 && status == 0) {
    err << "velmora4-decode: cannot write " << *options.log << ": " << std::strerror(errno) << '\n';
    status = 1;
  }
  if (!options.quiet) {
    const std::string summary = problemSummary(stream.outcome().counts);
    if (!summary.empty()) err << "velmora4-decode: " << summary << '\n';
    if (formatted && !formatted->leftOut().empty()) err << "velmora4-decode: " << formatted->leftOut() << '\n';
  }
  if (upload) {
    const int sent = upload->finish(options.quiet, err);
    if (status == 0) status = sent;
  }
  return status;
}

}  // namespace velmora4
