// SPDX-License-Identifier: GPL-3.0-or-later
// A real influxd for tests: started on loopback ports of its own with a temporary data folder,
// stopped (and its folder removed) at the end; plus a small HTTP client for its query API.
#pragma once

#include <memory>
#include <string>

#include "tests/test_support.h"

namespace velmora4::test {

struct HttpAnswer {
  long status = 0;  // 0: no answer (the reason is in body)
  std::string body;
};

// GET when `postBody` is null, else POST; at most `timeoutMs`. Extra header lines may be given.
HttpAnswer httpRequest(const std::string& url, const std::string* postBody = nullptr,
                       const std::string& header = "", long timeoutMs = 10000);

class InfluxServer {
 public:
  InfluxServer();
  ~InfluxServer();  // stops the server
  InfluxServer(const InfluxServer&) = delete;
  InfluxServer& operator=(const InfluxServer&) = delete;

  // Starts influxd and waits until it answers; false, with the reason and its log in `why`,
  // when it cannot be started. A later start() reuses the same ports and data.
  bool start(std::string& why);
  // Stops it (SIGTERM, then SIGKILL after 10 s) and waits for it to end.
  void stop();

  [[nodiscard]] std::string baseUrl() const;  // http://127.0.0.1:PORT
  // Runs a statement through the query API; the answer as CSV (a header, then one row each).
  [[nodiscard]] HttpAnswer query(const std::string& statement, const std::string& database = "") const;

 private:
  TempDir dir_;
  int httpPort_ = 0;
  int pid_ = -1;
};

// A loopback port that nothing listens on at the moment.
[[nodiscard]] int freeLoopbackPort();

}  // namespace velmora4::test
