// SPDX-License-Identifier: GPL-3.0-or-later
// Sends line protocol to a time-series database over HTTP, in batches, from a thread of its own:
// lines wait in a bounded queue while the server is away, and are retried.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct curl_slist;

namespace velmora4 {

inline constexpr const char* kTokenVariable = "VELMORA4_INFLUX_TOKEN";
inline constexpr const char* kUserVariable = "VELMORA4_INFLUX_USER";
inline constexpr const char* kPasswordVariable = "VELMORA4_INFLUX_PASSWORD";

inline constexpr std::size_t kDefaultQueueLines = 20000;
// Whatever the number of lines, the queue holds at most this much: a line is about 1 KB, and a
// long outage must not take the machine's memory.
inline constexpr std::size_t kQueueBytes = std::size_t{256} << 20;
// What a queued line takes beside its text (the string and its allocation), counted in the bound.
inline constexpr std::size_t kQueuedLineOverhead = 64;
inline constexpr std::size_t kBatchLines = 5000;

// A token ("Authorization: Token ...") or a user and password (HTTP basic); both empty: none.
struct InfluxCredentials {
  std::string token;
  std::string user;
  std::string password;
};

// The credentials from the environment variables above. No value, and a reason naming the
// variables (never their values) in `error`, when they are set by halves or both ways.
[[nodiscard]] std::optional<InfluxCredentials> influxCredentialsFromEnvironment(std::string& error);

// The URL the lines are posted to: http or https, no credentials in it in any spelling (a user or
// password, or a query parameter such as u, p or token, also %-escaped: a command line is seen by
// every user of the machine), and precision=ms added when it names none; the lines carry
// milliseconds. No value, and the reason in `error`, when it cannot be used.
[[nodiscard]] std::optional<std::string> influxWriteUrl(const std::string& url, std::string& error);
// Whether this build can send line protocol at all (a build without an HTTP client refuses
// --influx-url in words, and its help leaves the upload out).
[[nodiscard]] bool influxUploadBuilt();

// The URL as it may be shown: every query value masked ("?db=***&precision=***"), no fragment.
[[nodiscard]] std::string maskedUrl(std::string_view url);

struct InfluxSettings {
  // Live: a full queue drops its oldest lines and a failing server is retried for as long as
  // the run lasts. Otherwise (a batch run) a full queue makes push() wait, and a batch that
  // cannot be written within `giveUpAfter` (no attempt starts later) ends the upload as failed.
  bool live = false;
  std::size_t queueLines = kDefaultQueueLines;
  std::size_t queueBytes = kQueueBytes;  // lines and overhead; whichever bound is met first
  std::size_t batchLines = kBatchLines;
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds requestTimeout{10000};
  std::chrono::milliseconds giveUpAfter{10000};
  std::chrono::milliseconds firstPause{500};
  std::chrono::milliseconds longestPause{5000};
  std::chrono::milliseconds linger{200};  // live: waits this long for more lines to batch
};

struct InfluxTotals {
  std::uint64_t delivered = 0;
  std::uint64_t dropped = 0;   // the oldest lines of a full queue (live)
  std::uint64_t rejected = 0;  // lines the server refused as bad (HTTP 400), of a partial write too
  std::uint64_t unsent = 0;    // still queued when the writer ended
  bool failed = false;         // ended early: the server refused for good or stayed away
};

class InfluxWriter {
 public:
  InfluxWriter(std::string url, InfluxCredentials credentials, InfluxSettings settings);
  ~InfluxWriter();  // ends at once, as finish() with no time left
  InfluxWriter(const InfluxWriter&) = delete;
  InfluxWriter& operator=(const InfluxWriter&) = delete;

  // Queues one line (ended by "\n"). Lines pushed after the writer ended are counted unsent.
  void push(std::string_view line);
  // True once the writer has ended (given up, refused or finished); nothing more is sent.
  [[nodiscard]] bool stopped() const { return stopped_.load(); }
  // What happened since the last call, one message a line, without the program's name.
  [[nodiscard]] std::vector<std::string> takeMessages();
  // Sends what is queued, for at most `deadline` (none: as long as the writer goes on by its own
  // rules), then ends the thread.
  InfluxTotals finish(std::optional<std::chrono::milliseconds> deadline);

 private:
  enum class Answer { Delivered, Rejected, Refused, Retry };
  struct Attempt {
    Answer answer;
    std::string reason;
    // Rejected: how many lines of the batch the server refused; none: all of them.
    std::optional<std::uint64_t> refusedLines = std::nullopt;
  };
  void run();
  void send();  // run()'s work
  Attempt post(void* easy, void* multi, curl_slist* headers, const std::string& body);
  void say(std::string message);  // with the lock held
  // Server text with every credential in it masked as "***"; `cut`: the text was cut short,
  // so a credential's beginning at its end is masked too.
  [[nodiscard]] std::string withoutSecrets(std::string text, bool cut) const;
  // With the lock held: whether the queue has no room for `adding` bytes more; dropFront()
  // takes its first line out.
  [[nodiscard]] bool full(std::size_t adding) const;
  void dropFront();

  const std::string url_;
  const std::string shownUrl_;  // in messages
  const InfluxCredentials credentials_;
  const std::vector<std::string> secrets_;  // as a server could quote them, the longest first
  const InfluxSettings settings_;

  std::mutex mutex_;
  std::condition_variable wake_;   // the sender: lines, finish, abandon
  std::condition_variable space_;  // push(): room in the queue
  std::deque<std::string> queue_;
  std::uint64_t frontSeq_ = 0;     // number of the line at the queue's front, counted from 0
  std::size_t queuedBytes_ = 0;    // of the lines in the queue, each with kQueuedLineOverhead
  bool closing_ = false;
  std::atomic<bool> abandon_{false};
  std::atomic<bool> stopped_{false};
  bool outage_ = false;            // failing since the last delivery, already told
  bool dropping_ = false;          // dropping since the last delivery, already told
  InfluxTotals totals_;
  std::vector<std::string> messages_;
  std::thread thread_;
};

}  // namespace velmora4
