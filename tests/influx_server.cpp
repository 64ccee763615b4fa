// SPDX-License-Identifier: GPL-3.0-or-later
// influxd is found at the path CMake found it at (VELMORA4_INFLUXD). Its child process asks the
// kernel for SIGTERM when the test program dies, so a crashed test leaves no daemon behind.
#include "tests/influx_server.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <thread>

namespace velmora4::test {
namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

std::string urlEncoded(const std::string& text) {
  std::string out;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

}  // namespace

HttpAnswer httpRequest(const std::string& url, const std::string* postBody, const std::string& header,
                       long timeoutMs) {
  HttpAnswer answer;
  CURL* curl = curl_easy_init();
  if (!curl) return {0, "curl_easy_init failed"};
  curl_slist* headers = header.empty() ? nullptr : curl_slist_append(nullptr, header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  if (postBody) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
  }
  const CURLcode rc = curl_easy_perform(curl);
  if (rc == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  } else {
    answer.body = curl_easy_strerror(rc);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
    port = ntohs(a.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

InfluxServer::InfluxServer() = default;

InfluxServer::~InfluxServer() { stop(); }

std::string InfluxServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }

bool InfluxServer::start(std::string& why) {
  if (httpPort_ == 0) {
    httpPort_ = freeLoopbackPort();
    const int rpcPort = freeLoopbackPort();
    const std::string d = dir_.path().string();
    // Only what differs from the defaults: loopback ports, our folder, nothing sent home, no
    // statistics database, quiet logs.
    writeFile(dir_.file("influxdb.conf"),
              "reporting-disabled = true\n"
              "bind-address = \"127.0.0.1:" + std::to_string(rpcPort) + "\"\n"
              "[meta]\n  dir = \"" + d + "/meta\"\n"
              "[data]\n  dir = \"" + d + "/data\"\n  wal-dir = \"" + d + "/wal\"\n  query-log-enabled = false\n"
              "[monitor]\n  store-enabled = false\n"
              "[http]\n  bind-address = \"127.0.0.1:" + std::to_string(httpPort_) + "\"\n  log-enabled = false\n"
              "[logging]\n  level = \"warn\"\n");
  }
  const std::string config = dir_.file("influxdb.conf");
  const std::string log = dir_.file("influxd.log");
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
    execl(VELMORA4_INFLUXD, VELMORA4_INFLUXD, "-config", config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) {
    why = "fork failed";
    return false;
  }
  pid_ = pid;
  for (int waited = 0; waited < 30000; waited += 100) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      why = std::string(VELMORA4_INFLUXD) + " ended at start-up:\n" + readFile(log);
      return false;
    }
    if (httpRequest(baseUrl() + "/ping", nullptr, "", 1000).status == 204) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop();
  why = std::string(VELMORA4_INFLUXD) + " did not answer within 30 s:\n" + readFile(log);
  return false;
}

void InfluxServer::stop() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int waited = 0; waited < 10000; waited += 50) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

HttpAnswer InfluxServer::query(const std::string& statement, const std::string& database) const {
  std::string url = baseUrl() + "/query?epoch=ms&q=" + urlEncoded(statement);
  if (!database.empty()) url += "&db=" + urlEncoded(database);
  const std::string empty;
  return httpRequest(url, &empty, "Accept: application/csv");
}

}  // namespace velmora4::test
