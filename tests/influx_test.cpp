// SPDX-License-Identifier: GPL-3.0-or-later
// velmora4-decode against a time-series database: the sample logs written to a real influxd
// and read back through its query API, live decoding through a server outage, and every way a
// server can fail (small loopback servers in the test), each told with the right exit status.
#include <gtest/gtest.h>

#include <regex>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/influx_writer.h"
#include "run/batch.h"
#include "decoder/field_catalogue.h"
#include "decoder/kiss_decoder.h"
#include "decoder/stamp_time.h"
#include "decoder/value_text.h"
#include "report/field_keys.h"
#include "tests/influx_server.h"
#include "tests/kiss_server.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

extern char** environ;

namespace velmora4 {
namespace {

using namespace std::chrono_literals;

// The test's environment without proxies (all traffic stays on loopback) and without
// credentials, plus `extra`.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.ends_with("_proxy") || name.starts_with("velmora4_influx")) continue;
    env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

struct Outcome {
  int status;  // -2: still running after the time allowed, then killed
  std::string out;
  std::string err;
};

// Waits up to `limit` for the process; a decoder that hangs is killed and reported as -2.
int waitWithin(int pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -2;
}

class Decoder {
 public:
  Decoder(const test::TempDir& dir, const std::string& name, std::vector<std::string> args,
          const std::vector<std::string>& env = environmentWith())
      : out_(dir.file(name + ".out")), err_(dir.file(name + ".err")) {
    args.insert(args.begin(), VELMORA4_DECODE_EXE);
    pid_ = test::startProcess(args, out_, err_, false, &env);
  }
  [[nodiscard]] int pid() const { return pid_; }
  [[nodiscard]] std::string err() const { return test::readFile(err_); }
  Outcome finish(std::chrono::milliseconds limit = 60s) {
    const int status = waitWithin(pid_, limit);
    return {status, test::readFile(out_), test::readFile(err_)};
  }

 private:
  std::string out_, err_;
  int pid_ = -1;
};

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

// The rows of a CSV query answer, each as column name -> text.
std::vector<std::map<std::string, std::string>> rows(const std::string& csv) {
  std::vector<std::map<std::string, std::string>> result;
  std::vector<std::string> lines = split(csv, '\n');
  if (lines.empty()) return result;
  const std::vector<std::string> header = split(lines[0], ',');
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const std::vector<std::string> cells = split(lines[i], ',');
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < header.size() && c < cells.size(); ++c) row[header[c]] = cells[c];
    result.push_back(std::move(row));
  }
  return result;
}

std::size_t pointCount(const test::InfluxServer& server, const std::string& database) {
  const test::HttpAnswer answer = server.query("SELECT count(x_link) FROM velmora4", database);
  const auto r = rows(answer.body);
  return r.empty() ? 0 : std::stoul(r[0].at("count"));
}

void createDatabase(const test::InfluxServer& server, const std::string& name) {
  const test::HttpAnswer created = server.query("CREATE DATABASE " + name);
  ASSERT_EQ(created.status, 200) << created.body;
}

// Starts influxd or fails the test: a test that needs it is never skipped.
#define START_INFLUXD(server)                            \
  do {                                                   \
    std::string why;                                     \
    ASSERT_TRUE((server).start(why)) << why;             \
  } while (false)

TEST(InfluxRoundTrip, SampleLogsReadBackAsTheirCsvWithTheirStamps) {
  test::TempDir dir;
  test::InfluxServer server;
  START_INFLUXD(server);
  createDatabase(server, "velmora4");
  std::vector<std::string> logs;
  for (const char* name : {"pass2.kss", "pass1.kss", "pass3.kss"}) logs.push_back(std::string(VELMORA4_SOURCE_DIR) + "/examples/" + name);

  // A queue far smaller than the run: a batch run waits for room, it never drops a line.
  std::vector<std::string> args{"--influx-url", server.baseUrl() + "/write?db=velmora4", "--influx-queue", "7"};
  args.insert(args.end(), logs.begin(), logs.end());
  const Outcome sent = Decoder(dir, "influx", args).finish();
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.out, "");  // a message, not data
  EXPECT_EQ(sent.err, "velmora4-decode: 125 lines written to " + server.baseUrl() + "/write?db=***&precision=***\n");

  std::vector<std::string> csvArgs{"-o", "-"};
  csvArgs.insert(csvArgs.end(), logs.begin(), logs.end());
  const Outcome csv = Decoder(dir, "csv", csvArgs).finish();
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::vector<std::string> csvLines = split(csv.out, '\n');
  csvLines.erase(csvLines.begin());  // the header
  csvLines.pop_back();               // after the last CR LF

  DecodingState state;
  decodeRun(state, sortedSelection(logs));
  ASSERT_EQ(state.recordCount, 125);
  ASSERT_EQ(csvLines.size(), 125u);

  const test::HttpAnswer answer = server.query("SELECT * FROM velmora4", "velmora4");
  ASSERT_EQ(answer.status, 200) << answer.body;
  std::map<std::pair<std::string, std::string>, std::map<std::string, std::string>> stored;  // (time, seq)
  for (auto& row : rows(answer.body)) stored[{row["time"], row["seq"]}] = row;
  ASSERT_EQ(stored.size(), 125u);
  EXPECT_EQ(stored.begin()->first.first, "1454587278105");  // 04.02.2016 12:01:18.105 UTC, pass3's first

  const auto& keys = catalogueFieldKeys();
  std::map<std::string, int> framesAt;  // time -> frames so far
  for (int n = 1; n <= state.recordCount; ++n) {
    const TelemetryRecord& record = state.record(n);
    const std::string time = std::to_string(*stampMilliseconds(record.stamp));
    const int seq = framesAt[time]++;
    const auto found = stored.find({time, std::to_string(seq)});
    ASSERT_NE(found, stored.end()) << "record " << n << " at " << time;
    const auto& row = found->second;
    EXPECT_EQ(row.at("source"), "QZ9ZQ-1");
    const std::vector<std::string> csvFields = split(csvLines[static_cast<std::size_t>(n - 1)], ';');
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const DisplayKind kind = FieldCatalogue[i].kind;
      const std::string& text = row.count(keys[i]) ? row.at(keys[i]) : "";
      if (kind == DisplayKind::NotAvailable) {
        EXPECT_EQ(text, "") << keys[i];
      } else if (kind == DisplayKind::OnOff) {
        EXPECT_EQ(text == "true" ? "1.00" : text == "false" ? "0.00" : "?", csvFields[i]) << keys[i];
      } else {
        const double value = std::stod(text);
        EXPECT_EQ(value, record.values[i]) << keys[i] << " of record " << n;  // stored exactly
        EXPECT_EQ(formatTwoDecimals(value, "."), csvFields[i]) << keys[i] << " of record " << n;
      }
    }
  }
}

// A log of groups of telemetry frames, each group after a time-stamp frame of its own.
test::Bytes stampedLog(const std::vector<std::pair<std::string, int>>& groups) {
  test::Bytes bytes;
  int n = 0;
  for (const auto& [stamp, frames] : groups) {
    sample::appendFrame(bytes, sample::stampFrame(stamp));
    for (int i = 0; i < frames; ++i) {
      sample::RawTelemetry raw;
      raw.reading(Field::Quaternion1) = ++n;
      sample::appendFrame(bytes, sample::telemetryFrame(raw));
    }
  }
  return bytes;
}

// A stamp that comes back later in a run: its frames count on, so each is stored, and a run
// posted again replaces its own points. A stamp the database cannot hold is left out, told.
TEST(InfluxRoundTrip, EveryFrameIsStoredOnceAlsoWhenItsStampComesBack) {
  test::TempDir dir;
  test::InfluxServer server;
  START_INFLUXD(server);
  createDatabase(server, "velmora4");
  const std::string a = "04.02.2016 12:05:49.973 UTC", b = "04.02.2016 12:06:30.066 UTC";
  test::writeFile(dir.file("pass.kss"), stampedLog({{a, 2}, {b, 1}, {"01.01.2263 00:00:00.000 UTC", 2}, {a, 2}}));
  const std::string url = server.baseUrl() + "/write?db=velmora4";
  for (int post = 1; post <= 2; ++post) {
    const Outcome sent = Decoder(dir, "influx", {"--influx-url", url, dir.file("pass.kss")}).finish();
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.out, "");
    EXPECT_EQ(sent.err, "velmora4-decode: 2 frames with a time stamp outside 1677-2262 left out\n"
                        "velmora4-decode: 5 lines written to " + server.baseUrl() + "/write?db=***&precision=***\n");
    EXPECT_EQ(pointCount(server, "velmora4"), 5u) << "post " << post;
  }
  std::multiset<std::string> seqs;
  for (const auto& row : rows(server.query("SELECT quaternion_1, seq FROM velmora4", "velmora4").body)) {
    seqs.insert(row.at("time") + " " + row.at("seq"));
  }
  EXPECT_EQ(seqs, (std::multiset<std::string>{"1454587549973 0", "1454587549973 1", "1454587549973 2",
                                               "1454587549973 3", "1454587590066 0"}));
}

// A partial write: the server stores what it can and names what it did not. Counted as such,
// and nothing it kept is sent again.
TEST(InfluxRoundTrip, APartialWriteCountsWhatTheServerRefusedAndKeepsTheRest) {
  test::TempDir dir;
  test::InfluxServer server;
  START_INFLUXD(server);
  const test::HttpAnswer created = server.query("CREATE DATABASE recent WITH DURATION 1h");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S.000 UTC", &utc);
  // Frames of now, frames older than the database keeps, a frame it could not store at all.
  test::writeFile(dir.file("pass.kss"), stampedLog({{stamp, 3}, {"04.02.2016 12:05:49.973 UTC", 2},
                                                    {"01.01.2263 00:00:00.000 UTC", 1}}));
  const std::string url = server.baseUrl() + "/write?db=recent";
  const std::string shown = server.baseUrl() + "/write?db=***&precision=***";
  const Outcome sent = Decoder(dir, "influx", {"--influx-url", url, dir.file("pass.kss")}).finish();
  EXPECT_EQ(sent.status, 1) << sent.err;
  EXPECT_EQ(sent.out, "");
  // The batches are as the lines came: the first refusal told may be of a part of them.
  EXPECT_NE(sent.err.find("velmora4-decode: the server refused "), std::string::npos) << sent.err;
  EXPECT_NE(sent.err.find(" lines at " + shown + ": HTTP 400: "
                          "{\"error\":\"partial write: points beyond retention policy dropped="),
            std::string::npos) << sent.err;
  EXPECT_NE(sent.err.find("1 frame with a time stamp outside 1677-2262 left out\n"), std::string::npos) << sent.err;
  EXPECT_NE(sent.err.find("3 lines written to " + shown + "; 2 refused by the server\n"), std::string::npos)
      << sent.err;
  EXPECT_EQ(pointCount(server, "recent"), 3u);
}

// The frames of a generated log, one KISS frame each, and their records.
struct Frames {
  std::vector<test::Bytes> frames;
  std::vector<TelemetryRecord> records;
};

Frames tncFrames(std::size_t n) {
  const auto log = sample::generate({.seed = 33, .telemetryFrames = n, .stampEvery = 0});
  Frames f;
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto end = static_cast<std::size_t>(
        std::find(log.bytes.begin() + static_cast<long>(at) + 1, log.bytes.end(), kFend) - log.bytes.begin());
    f.frames.emplace_back(log.bytes.begin() + static_cast<long>(at), log.bytes.begin() + static_cast<long>(end) + 1);
    f.records.push_back(log.expected[i]);
    at = end + 1;
  }
  return f;
}

std::uint64_t framesIn(const std::string& path) {
  DecodingState state;
  return DecodeLogFile(state, path).counts.telemetryFrames;
}

TEST(InfluxLive, LinesWaitInTheQueueWhileTheServerIsAwayAndTheOldestBeyondItAreDropped) {
  test::TempDir dir;
  test::InfluxServer influx;
  START_INFLUXD(influx);
  createDatabase(influx, "station");
  test::KissServer tnc;
  const Frames sent = tncFrames(35);
  const std::string log = dir.file("live.kss");
  Decoder decoder(dir, "live",
                  {"--kiss-tcp", "127.0.0.1:" + std::to_string(tnc.port()), "--log", log, "--influx-url",
                   influx.baseUrl() + "/write?db=station", "--influx-queue", "20"});
  ASSERT_TRUE(tnc.accept());
  for (std::size_t i = 0; i < 5; ++i) tnc.send(sent.frames[i]);
  ASSERT_TRUE(waitFor([&] { return pointCount(influx, "station") == 5; }, 20s)) << decoder.err();

  influx.stop();
  for (std::size_t i = 5; i < 35; ++i) tnc.send(sent.frames[i]);
  ASSERT_TRUE(waitFor([&] { return framesIn(log) == 35; }, 20s));
  ASSERT_TRUE(waitFor([&] { return decoder.err().find("the queue of 20 lines is full") != std::string::npos; }, 20s))
      << decoder.err();
  ASSERT_TRUE(waitFor([&] { return decoder.err().find("cannot write to") != std::string::npos; }, 20s)) << decoder.err();
  START_INFLUXD(influx);
  ASSERT_TRUE(waitFor([&] { return pointCount(influx, "station") == 25; }, 30s)) << decoder.err();

  kill(decoder.pid(), SIGINT);
  const Outcome run = decoder.finish(10s);
  EXPECT_EQ(run.status, 1) << run.err;  // lines were lost
  EXPECT_NE(run.err.find("cannot write to " + influx.baseUrl() + "/write?db=***&precision=***: "),
            std::string::npos) << run.err;
  EXPECT_NE(run.err.find("writing to " + influx.baseUrl() + "/write?db=***&precision=*** again"),
            std::string::npos) << run.err;
  // 25 written and 10 dropped, unless the answer to the first five was lost as the server went
  // away after storing them: they are sent again, and so many more are dropped.
  std::smatch counts;
  const std::regex told("([0-9]+) lines written to [^;]*; ([0-9]+) dropped from the full queue\n");
  ASSERT_TRUE(std::regex_search(run.err, counts, told)) << run.err;
  const int written = std::stoi(counts[1]);
  const int dropped = std::stoi(counts[2]);
  EXPECT_EQ(written + dropped, 35) << run.err;
  EXPECT_GE(dropped, 10) << run.err;
  EXPECT_LE(dropped, 15) << run.err;

  // What is stored: the five frames before the outage and the last twenty, none twice.
  const auto stored = rows(influx.query("SELECT quaternion_1 FROM velmora4", "station").body);
  std::multiset<double> got, want;
  for (const auto& row : stored) got.insert(std::stod(row.at("quaternion_1")));
  for (std::size_t i = 0; i < 35; ++i) {
    if (i < 5 || i >= 15) want.insert(sent.records[i].values[fieldIndex(Field::Quaternion1)]);
  }
  EXPECT_EQ(got, want);
}

// Memory that runs out on the writer's thread (a batch of one huge line) ends the upload as
// failed, told: an exception leaving the thread would end the process. In a child process,
// whose address space is limited once the line is queued.
TEST(InfluxQueue, MemoryThatRunsOutOnTheWriterEndsTheUploadAsFailed) {
  if (!test::kCanLimitAddressSpace) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  const std::string url = "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/write?db=x";
  const pid_t child = fork();
  if (child == 0) {
    InfluxSettings settings;
    settings.live = true;
    settings.linger = 5s;  // the batch is made when finish() comes, under the limit
    InfluxWriter writer(url, {}, settings);
    writer.push(std::string(std::size_t{300} << 20, 'x') + "\n");
    const rlimit limit{test::addressSpaceInUse() + (std::size_t{64} << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    const InfluxTotals totals = writer.finish(5s);
    const std::vector<std::string> messages = writer.takeMessages();
    const bool told = std::find(messages.begin(), messages.end(), "cannot write to " + maskedUrl(url) + ": out of memory") !=
                      messages.end();
    std::_Exit(totals.failed && totals.unsent == 1 && told ? 0 : 2);
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(test::waitForExit(child), 0);
}

// However many lines --influx-queue allows, the queue holds no more than its bytes: a long outage
// does not take the machine's memory.
TEST(InfluxQueue, HoldsNoMoreThanItsBytesWhateverItsLines) {
  InfluxSettings settings;
  settings.live = true;
  settings.queueLines = 100'000'000;
  settings.queueBytes = std::size_t{1} << 20;
  settings.firstPause = 60s;  // one attempt, refused, while the lines come
  const std::string url = "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/write?db=x";
  InfluxWriter writer(url, {}, settings);
  const std::string line = std::string(999, 'x') + "\n";
  constexpr std::uint64_t kLines = 5000;  // 5 MB
  for (std::uint64_t i = 0; i < kLines; ++i) writer.push(line);
  const std::vector<std::string> messages = writer.takeMessages();
  const InfluxTotals totals = writer.finish(0ms);
  EXPECT_EQ(totals.delivered, 0u);
  EXPECT_EQ(totals.dropped + totals.unsent, kLines);
  EXPECT_LE(totals.unsent * (line.size() + kQueuedLineOverhead), settings.queueBytes);
  EXPECT_GE(totals.unsent, settings.queueBytes / (line.size() + kQueuedLineOverhead) - 1);
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "the queue is full (1 MiB of lines, 985 lines): the oldest lines are dropped until the "
                      "server takes lines again"),
            messages.end())
      << ::testing::PrintToString(messages);
}

constexpr std::string_view kQuotedAuthorization = "{authorization}";
constexpr std::string_view kQuotedAuthorizationInCapitals = "{AUTHORIZATION}";

// A loopback HTTP server that answers every request alike, or never answers.
class FakeHttpServer {
 public:
  // `headers`: more header lines of the answer, each ended by CR LF.
  FakeHttpServer(int status, std::string body, std::string headers = "")
      : status_(status), body_(std::move(body)), headers_(std::move(headers)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
      return;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeHttpServer() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    for (const int fd : held_) close(fd);
    if (listener_ >= 0) close(listener_);
  }
  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/write?db=x"; }
  // As messages show it, the query's values masked.
  [[nodiscard]] std::string shownUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/write?db=***&precision=***";
  }
  [[nodiscard]] std::string requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // The lines of each request's body, in the order they came.
  [[nodiscard]] std::vector<std::size_t> batches() {
    std::lock_guard lock(mutex_);
    return batches_;
  }

 private:
  bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 50) > 0;
  }
  void serve() {
    while (!done_) {
      if (!readable(listener_)) continue;
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      // Reads the whole request: the headers, then Content-Length bytes.
      std::string request;
      char buffer[65536];
      std::size_t need = std::string::npos;
      while (!done_ && (need == std::string::npos || request.size() < need)) {
        if (!readable(fd)) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
        const std::size_t end = request.find("\r\n\r\n");
        if (need == std::string::npos && end != std::string::npos) {
          std::size_t length = 0;
          if (const std::size_t at = request.find("Content-Length: "); at != std::string::npos) {
            length = std::stoul(request.substr(at + 16));
          }
          need = end + 4 + length;
        }
      }
      {
        std::lock_guard lock(mutex_);
        const std::size_t end = request.find("\r\n\r\n");
        requests_ += request.substr(0, end + 4);
        if (end != std::string::npos) {
          batches_.push_back(static_cast<std::size_t>(std::count(request.begin() + static_cast<long>(end) + 4, request.end(), '\n')));
        }
      }
      if (status_ == 0) {  // never answers: the connection stays open
        held_.push_back(fd);
        continue;
      }
      // "{authorization}" in the body quotes the request's header, as careless servers do;
      // "{AUTHORIZATION}" quotes it in capitals.
      std::string body = body_;
      const std::size_t from = request.find("\r\nAuthorization: ");
      std::string quoted =
          from == std::string::npos ? std::string() : request.substr(from + 17, request.find("\r\n", from + 2) - from - 17);
      if (const std::size_t at = body.find(kQuotedAuthorization); at != std::string::npos) {
        body.replace(at, kQuotedAuthorization.size(), quoted);
      }
      if (const std::size_t at = body.find(kQuotedAuthorizationInCapitals); at != std::string::npos) {
        for (char& c : quoted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        body.replace(at, kQuotedAuthorizationInCapitals.size(), quoted);
      }
      const std::string answer = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: application/json\r\n"
                                 "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + headers_ + "\r\n" + body;
      send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      close(fd);
    }
  }

  int status_;
  std::string body_;
  std::string headers_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::vector<int> held_;
  std::mutex mutex_;
  std::string requests_;
  std::vector<std::size_t> batches_;
  std::thread thread_;
};

// A loopback port bound but not listening: connecting to it is refused, and while it is held no
// server of a test running beside this one, and no outgoing connection, can take it.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      ADD_FAILURE() << "cannot bind on loopback";
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  ~RefusingPort() {
    if (fd_ >= 0) close(fd_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  [[nodiscard]] int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class InfluxFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto log = sample::generate({.seed = 5, .telemetryFrames = 12});
    test::writeFile(input, log.bytes);
  }
  test::TempDir dir;
  const std::string input = dir.file("pass.kss");
};

TEST_F(InfluxFailures, EachIsToldWithTheServersAnswerAndTheRightStatusWithoutHanging) {
  FakeHttpServer bad(400, "{\"error\":\"unable to parse 'x': bad timestamp\"}");
  FakeHttpServer unauthorised(401, "{\"error\":\"authorization failed\"}");
  FakeHttpServer failing(500, "{\"error\":\"engine: cache-max-memory-size exceeded\"}");
  FakeHttpServer silent(0, "");
  FakeHttpServer moved(301, "", "Location: https://station:hunter2@127.0.0.1:8086/write?db=x&u=station&p=hunter2\r\n");
  FakeHttpServer movedHere(307, "", "Location: /api/v2/write?bucket=x\r\n");
  // As influxd tells lines it could not parse: each quoted, long ones making a long answer.
  const std::string outside = "': time outside range -9223372036854775806 - 9223372036854775806";
  FakeHttpServer partial(400, "{\"error\":\"partial write: unable to parse '" + std::string(3000, 'a') + outside +
                                  "\\nunable to parse '" + std::string(3000, 'b') + outside + " dropped=1\"}");
  const RefusingPort closed;
  const std::string port = std::to_string(closed.port());
  const std::string refused = "http://127.0.0.1:" + port + "/write?db=x";
  const std::string shownRefused = "http://127.0.0.1:" + port + "/write?db=***&precision=***";
  // The pauses are 0.5, 1, 2 and 4 s, then 5 s, and no attempt begins past the 10 s limit: the
  // last attempt is the 4th when it ended past 6 s, else the 5th, begun at 7.5 s or later. A
  // server that fails at once is thus given up on after 6 to 10 s, where an attempt begun past
  // the limit (after a 5 s pause) would make it 12.5 s or more. A request that timed out (10 s)
  // is not retried, where a second one would make it 20.5 s or more. The room up to those
  // figures is for a loaded machine, which can stall a process for seconds.
  struct Tried {
    double from = 0, before = 0;  // seconds of "gave up after trying for"
  };
  constexpr Tried kFailsAtOnce{6.0, 12.5}, kTimesOut{10.0, 20.5};
  struct Case {
    std::string name;
    std::string url;
    int status;
    std::vector<std::string> told;
    Tried tried{};
  };
  const std::vector<Case> cases{
      // What 400 told of the lines and their totals is checked below, from the batches sent.
      {"bad-request", bad.url(), 1,
       {bad.shownUrl() + ": HTTP 400: {\"error\":\"unable to parse 'x': bad timestamp\"}\n"}},
      {"partial-write", partial.url(), 1,
       {partial.shownUrl() + ": HTTP 400: {\"error\":\"partial write: unable to parse 'aaa"}},
      // Not followed, but told where, with the query's values masked.
      {"moved", moved.url(), 1,
       {"cannot write to " + moved.shownUrl() + ": HTTP 301, pointing to https://***@127.0.0.1:8086/write?db=***&u=***&p=***\n",
        "12 not sent"}},
      {"moved-here", movedHere.url(), 1,
       {"cannot write to " + movedHere.shownUrl() + ": HTTP 307, pointing to " +
        movedHere.shownUrl().substr(0, movedHere.shownUrl().find("/write")) + "/api/v2/write?bucket=***\n"}},
      {"unauthorised", unauthorised.url(), 1,
       {"cannot write to " + unauthorised.shownUrl() + ": HTTP 401: {\"error\":\"authorization failed\"}\n",
        "12 not sent"}},
      {"server-error", failing.url(), 1,
       {"cannot write to " + failing.shownUrl() + ": HTTP 500: {\"error\":\"engine: cache-max-memory-size exceeded\"}; retrying\n",
        "; gave up after trying for ", "12 not sent"},
       kFailsAtOnce},
      {"never-answers", silent.url(), 1,
       {"cannot write to " + silent.shownUrl() + ": Operation timed out after ", "; gave up after trying for ", "12 not sent"},
       kTimesOut},
      {"refused", refused, 1,
       {"cannot write to " + shownRefused + ": Failed to connect to 127.0.0.1 port", "; gave up after trying for "},
       kFailsAtOnce},
      {"not-a-url", "http://[::1", 2, {"velmora4-decode: --influx-url is not a URL ("}},
      {"no-scheme", "127.0.0.1:8086/write?db=x", 2, {"velmora4-decode: --influx-url is not a URL ("}},
      {"other-scheme", "ftp://127.0.0.1/write", 2, {"velmora4-decode: --influx-url needs an http:// or https:// URL\n"}},
      {"seconds", "http://127.0.0.1:1/write?db=x&precision=s", 2, {"asks for another precision than precision=ms"}},
      {"password-in-url", "http://station:hunter2@127.0.0.1:1/write", 2, {"must not hold a user or password"}},
      {"password-in-query", "http://127.0.0.1:1/write?db=x&u=station&p=hunter2", 2, {"must not hold credentials (u=)"}},
      // Credentials in any spelling the server would read them in.
      {"escaped", "http://127.0.0.1:1/write?db=x&%75=station&%70=hunter2", 2, {"must not hold credentials (u=)"}},
      {"upper-case", "http://127.0.0.1:1/write?db=x;P=hunter2", 2, {"must not hold credentials (p=)"}},
      {"token", "http://127.0.0.1:1/write?db=x&to%6Ben=hunter2", 2, {"must not hold credentials (token=)"}},
      {"authorization", "http://127.0.0.1:1/write?Authorization=Token+hunter2", 2, {"must not hold credentials (authorization=)"}},
      {"user-only", "http://hunter2@127.0.0.1:1/write", 2, {"must not hold a user or password"}},
      {"broken-escape", "http://127.0.0.1:1/write?db=x&%7=hunter2", 2, {"--influx-url has a broken %-escape in its query\n"}},
      {"escaped-precision", "http://127.0.0.1:1/write?db=x&%70recision=s", 2, {"asks for another precision than precision=ms"}},
      // Whatever a query holds, its values are not shown.
      {"other-parameter", unauthorised.url() + "&note=hunter2#hunter2", 1,
       {"cannot write to " + unauthorised.shownUrl().substr(0, unauthorised.shownUrl().find("&precision")) +
        "&note=***&precision=***: HTTP 401"}},
  };
  // All at once: the slow ones (retries, a timeout) wait side by side.
  std::vector<std::unique_ptr<Decoder>> decoders;
  for (const Case& c : cases) decoders.push_back(std::make_unique<Decoder>(dir, c.name, std::vector<std::string>{"--influx-url", c.url, input}));
  std::map<std::string, std::string> told;  // name -> standard error
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Outcome run = decoders[i]->finish(60s);
    told[c.name] = run.err;
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    for (const std::string& text : c.told) EXPECT_NE(run.err.find(text), std::string::npos) << c.name << ": " << text << "\n" << run.err;
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << c.name;
    constexpr std::string_view kGaveUp = "; gave up after trying for ", kTimedOut = "Operation timed out after ";
    const std::size_t gaveUp = run.err.find(kGaveUp);
    EXPECT_EQ(gaveUp != std::string::npos, c.tried.before > 0) << c.name << "\n" << run.err;
    if (gaveUp != std::string::npos) {
      const double seconds = std::stod(run.err.substr(gaveUp + kGaveUp.size()));
      EXPECT_GE(seconds, c.tried.from) << c.name << "\n" << run.err;
      EXPECT_LT(seconds, c.tried.before) << c.name << "\n" << run.err;
    }
    // The request's own 10 s timeout, told with the time it took.
    if (const std::size_t at = run.err.find(kTimedOut); at != std::string::npos) {
      const double seconds = std::stod(run.err.substr(at + kTimedOut.size())) / 1000;
      EXPECT_GE(seconds, 10.0) << c.name << "\n" << run.err;
      EXPECT_LT(seconds, c.tried.before) << c.name << "\n" << run.err;
    }
  }
  // A 400 refuses a batch, or 3 lines of each for the partial write. The first refusal is told
  // with its batch's size, whatever it was: a busy machine may well send the first line alone.
  // The totals are what the answers refused, and no line is sent twice.
  struct Refusals {
    std::string name;
    FakeHttpServer& server;
    std::size_t refusedOfEach;
  };
  const auto lines = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); };
  for (const Refusals& r : {Refusals{"bad-request", bad, SIZE_MAX}, Refusals{"partial-write", partial, 3}}) {
    const std::vector<std::size_t> batches = r.server.batches();
    ASSERT_FALSE(batches.empty()) << r.name;
    std::size_t sent = 0, refusedLines = 0;
    for (const std::size_t n : batches) {
      sent += n;
      refusedLines += std::min(n, r.refusedOfEach);
    }
    EXPECT_EQ(sent, 12u) << r.name;
    const std::size_t first = batches[0], firstRefused = std::min(first, r.refusedOfEach);
    const std::string& err = told[r.name];
    EXPECT_NE(err.find("velmora4-decode: the server refused " +
                       (firstRefused < first ? std::to_string(firstRefused) + " of " : std::string()) + lines(first) +
                       " at " + r.server.shownUrl() + ": HTTP 400: "),
              std::string::npos) << r.name << "\n" << err;
    EXPECT_NE(err.find("velmora4-decode: " + lines(12 - refusedLines) + " written to " + r.server.shownUrl() + "; " +
                       std::to_string(refusedLines) + " refused by the server\n"),
              std::string::npos) << r.name << "\n" << err;
  }
  EXPECT_NE(bad.requests().find("POST /write?db=x&precision=ms HTTP/1.1"), std::string::npos);
}

// The full path of a program found on PATH; empty when there is none.
std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  for (const std::string& dir : split(path ? path : "", ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A server whose certificate is refused is not a server that is away: told at once, not retried.
TEST_F(InfluxFailures, ARefusedCertificateIsToldAtOnce) {
  const std::string openssl = onPath("openssl"), python = onPath("python3");
  if (openssl.empty() || python.empty()) GTEST_SKIP() << "needs openssl and python3 on PATH for a TLS server";
  const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
  const int made = test::waitForExit(test::startProcess(
      {openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
       "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"},
      "", dir.file("openssl.err")));
  ASSERT_EQ(made, 0) << test::readFile(dir.file("openssl.err"));
  // Serves TLS with its self-signed certificate, one handshake after another.
  test::writeFile(dir.file("tls.py"),
                  "import socket, ssl, sys\n"
                  "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                  "c.load_cert_chain(sys.argv[1], sys.argv[2])\n"
                  "s = socket.socket()\n"
                  "s.bind(('127.0.0.1', 0))\n"
                  "s.listen(8)\n"
                  "print(s.getsockname()[1], flush=True)\n"
                  "while True:\n"
                  "    a, _ = s.accept()\n"
                  "    try:\n"
                  "        c.wrap_socket(a, server_side=True).close()\n"
                  "    except (ssl.SSLError, OSError):\n"
                  "        a.close()\n");
  const std::string portFile = dir.file("tls.port");
  const int server = test::startProcess({python, dir.file("tls.py"), cert, key}, portFile, dir.file("tls.err"));
  ASSERT_GT(server, 0);
  const bool listening = waitFor([&] { return test::readFile(portFile).find('\n') != std::string::npos; }, 20s);
  const std::string url = "https://127.0.0.1:" + test::readFile(portFile).substr(0, test::readFile(portFile).find('\n')) +
                          "/write?db=x";
  Outcome run{};
  if (listening) run = Decoder(dir, "tls", {"--influx-url", url, input}).finish(30s);
  kill(server, SIGTERM);
  test::waitForExit(server);
  ASSERT_TRUE(listening) << test::readFile(dir.file("tls.err"));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cannot write to " + url.substr(0, url.find('?')) +
                         "?db=***&precision=***: its certificate was refused (SSL certificate problem: "),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("retrying"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("12 not sent"), std::string::npos) << run.err;
}

TEST_F(InfluxFailures, CredentialsComeFromTheEnvironmentAndAreNeverShown) {
  FakeHttpServer server(401, "{\"error\":\"authorization failed\"}");
  const Outcome token = Decoder(dir, "token", {"--influx-url", server.url(), input},
                            environmentWith({"VELMORA4_INFLUX_TOKEN=s3cret-t0ken"})).finish();
  EXPECT_EQ(token.status, 1);
  EXPECT_NE(server.requests().find("\r\nAuthorization: Token s3cret-t0ken\r\n"), std::string::npos) << server.requests();
  const Outcome basic = Decoder(dir, "basic", {"--influx-url", server.url(), input},
                            environmentWith({"VELMORA4_INFLUX_USER=station", "VELMORA4_INFLUX_PASSWORD=pa55word"})).finish();
  EXPECT_EQ(basic.status, 1);
  EXPECT_NE(server.requests().find("\r\nAuthorization: Basic c3RhdGlvbjpwYTU1d29yZA==\r\n"), std::string::npos);  // station:pa55word

  const Outcome both = Decoder(dir, "both", {"--influx-url", server.url(), input},
                           environmentWith({"VELMORA4_INFLUX_TOKEN=s3cret-t0ken", "VELMORA4_INFLUX_USER=station"})).finish();
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err, "velmora4-decode: set VELMORA4_INFLUX_TOKEN, or VELMORA4_INFLUX_USER and VELMORA4_INFLUX_PASSWORD, not both\n");
  const Outcome half = Decoder(dir, "half", {"--influx-url", server.url(), input},
                           environmentWith({"VELMORA4_INFLUX_PASSWORD=pa55word"})).finish();
  EXPECT_EQ(half.status, 2);
  EXPECT_EQ(half.err, "velmora4-decode: VELMORA4_INFLUX_USER and VELMORA4_INFLUX_PASSWORD go together\n");
  for (const Outcome* run : {&token, &basic, &both, &half}) {
    EXPECT_EQ((run->out + run->err).find("s3cret"), std::string::npos) << run->err;
    EXPECT_EQ((run->out + run->err).find("pa55word"), std::string::npos) << run->err;
  }
}

// A server that quotes the header it refused, with the user and password too, and one whose
// long answer is cut inside a credential: none of them reaches the messages.
// However a server spells them: escaped in JSON or in a URL, in other letters, or in pieces.
TEST_F(InfluxFailures, CredentialsAServerQuotesBackAreMasked) {
  const std::vector<std::string> token{"VELMORA4_INFLUX_TOKEN=s3cret-t0ken"};
  const std::vector<std::string> user{"VELMORA4_INFLUX_USER=station", "VELMORA4_INFLUX_PASSWORD=pa55word"};
  const std::vector<std::string> odd{"VELMORA4_INFLUX_USER=station", "VELMORA4_INFLUX_PASSWORD=Pa\"5\\/w d"};
  const std::vector<std::string> colon{"VELMORA4_INFLUX_USER=station", "VELMORA4_INFLUX_PASSWORD=pa55:w0rd%"};
  const struct {
    std::string body;
    std::vector<std::string> environment;
    std::string shown;
    std::vector<std::string> secrets;  // none of them in any letter case
  } cases[] = {
      {"{\"error\":\"bad header '{authorization}'\"}", token, "bad header 'Token ***'", {"s3c", "t0ken"}},
      {"{\"error\":\"bad header '{AUTHORIZATION}' for S3CRET-T0KEN\"}", token, "bad header 'TOKEN ***' for ***",
       {"s3c", "t0ken"}},
      {"{\"error\":\"bad header '{authorization}' for station/pa55word\"}", user, "bad header 'Basic ***' for ***/***",
       {"station", "pa55word", "c3RhdGlvbjpwYTU1d29yZA"}},
      {"{\"error\":\"" + std::string(285, 'x') + " s3cret-t0ken\"}", token, std::string(285, 'x') + " ***\"...",
       {"s3c", "t0ken"}},
      // Blanks shown as one: only the answer's first 4096 bytes are kept, the token's start.
      {"{\"error\":\"" + std::string(4082, ' ') + "s3cret-t0ken\"}", token, " ***", {"s3c", "t0ken"}},
      {"{\"error\":\"" + std::string(4078, ' ') + "s3cret%2Dt0ken\"}", token, " ***", {"s3c", "t0ken"}},
      {"{\"error\":\"'{AUTHORIZATION}': STATION, password \\\"Pa\\\"5\\\\\\/w d\\\"\"}", odd,
       "'BASIC ***': ***, password \\\"***\\\"", {"station", "Pa\\\"5", "Pa\"5", "5\\/w", "w d", "c3RhdGlvbjpQYSI1XC93IGQ"}},
      {"{\"error\":\"{authorization} pa\\\"5\\\\/W%20D, pa%225%5c%2Fw+d, Pa\\u00225\\u005C/w d\"}", odd,
       "Basic *** ***, ***, ***", {"pa%22", "5%5c", "w%20d", "w+d", "\\u0022"}},
      {"{\"error\":\"{authorization}: user station:pa55, password w0rd%\"}", colon, "Basic ***: user ***:***, password ***",
       {"pa55", "w0rd%", "c3RhdGlvbjpwYTU1OncwcmQl"}},
  };
  for (const auto& c : cases) {
    FakeHttpServer server(401, c.body);
    const Outcome run = Decoder(dir, "quoted", {"--influx-url", server.url(), input}, environmentWith(c.environment)).finish();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("HTTP 401: {\"error\":\"" + c.shown), std::string::npos) << run.err;
    std::string err = run.err;
    for (char& ch : err) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (std::string secret : c.secrets) {
      for (char& ch : secret) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(err.find(secret), std::string::npos) << secret << " in " << run.err;
    }
  }
}

TEST(OutputFormats, LinesAndObjectsToFilesAndStandardOutput) {
  test::TempDir dir;
  // One frame before the first stamp: no time for the line protocol, a null one in JSON.
  sample::RawTelemetry raw;
  raw.reading(Field::CameraStatus) = 1;
  test::Bytes bytes;
  sample::appendFrame(bytes, sample::telemetryFrame(raw));
  const auto log = sample::generate({.seed = 8, .telemetryFrames = 3});
  bytes.insert(bytes.end(), log.bytes.begin(), log.bytes.end());
  test::writeFile(dir.file("pass.kss"), bytes);

  const Outcome influx = Decoder(dir, "influx", {"--format", "influx", dir.file("pass.kss")}).finish();
  EXPECT_EQ(influx.status, 0) << influx.err;
  EXPECT_EQ(influx.out, "");
  EXPECT_EQ(influx.err, "velmora4-decode: 1 frame without a usable time stamp left out\n"
                        "velmora4-decode: " + dir.file("pass.lp") + " has been written\n");
  const std::string lines = test::readFile(dir.file("pass.lp"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
  EXPECT_TRUE(lines.starts_with("velmora4,seq=0,source=QZ9ZQ-1 batt_1_voltage=")) << lines;

  const Outcome jsonl = Decoder(dir, "jsonl", {"--format", "jsonl", "-o", "-", dir.file("pass.kss")}).finish();
  EXPECT_EQ(jsonl.status, 0) << jsonl.err;
  EXPECT_EQ(jsonl.err, "");
  EXPECT_EQ(std::count(jsonl.out.begin(), jsonl.out.end(), '\n'), 4);
  EXPECT_TRUE(jsonl.out.starts_with("{\"time\":null,\"stamp\":\"\",\"source\":\"QZ9ZQ-1\",")) << jsonl.out;

  struct Refused {
    std::vector<std::string> args;
    std::string told;
  };
  const std::vector<Refused> refused{
      {{"--format", "xml", "a.kss"}, "--format is csv, influx or jsonl, not 'xml'"},
      {{"--format", "jsonl", "--tlm", "1", "a.kss"}, "--tlm writes a text report; it takes no --format"},
      {{"--influx-url", "http://127.0.0.1:1/write", "-o", "x", "a.kss"}, "--influx-url sends line protocol to the server; it takes no -o, --format, --tlm or --hexdump"},
      {{"--influx-queue", "5", "a.kss"}, "--influx-queue goes with --influx-url"},
      {{"--influx-url", "http://127.0.0.1:1/write", "--influx-queue", "0", "a.kss"}, "--influx-queue needs a number of lines from 1 to 100000000, not '0'"},
  };
  for (const Refused& r : refused) {
    const Outcome run = Decoder(dir, "refused", r.args).finish();
    EXPECT_EQ(run.status, 2) << r.told;
    EXPECT_TRUE(run.err.starts_with("velmora4-decode: " + r.told + "\n")) << run.err;
  }
}

}  // namespace
}  // namespace velmora4
