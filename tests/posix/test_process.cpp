// SPDX-License-Identifier: GPL-3.0-or-later
// Programs started and waited for, rights given up, file sizes bounded and FIFOs drained: the
// POSIX side of the test support.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <thread>

#include "tests/test_support.h"

namespace velmora4::test {

// Starts child programs with their output sent to files and waits for them, with or without a time
// limit. It also counts pending TCP connections listed by the kernel, runs a task as an
// unprivileged user and reads its text back through a pipe, and lowers the file size limit for a
// scope. Another helper tells whether an action stalled on a FIFO until someone read it. Exit
// statuses come back as numbers, with -1 when a child died by a signal or could not be waited for.
// FileSizeLimit puts the limit and the SIGXFSZ handling back only when it is destroyed.
int startProcess(const std::vector<std::string>& argv, const std::string& stdoutPath,
                 const std::string& stderrPath, bool unprivileged, const std::vector<std::string>* environment) {
  // exec wants writable char pointers, so the arguments and environment are copied into strings
  // that stay alive until exec.
  std::vector<std::string> args = argv;
  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env = environment ? *environment : std::vector<std::string>{};
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const std::string out = stdoutPath.empty() ? "/dev/null" : stdoutPath;
  const std::string err = stderrPath.empty() ? "/dev/null" : stderrPath;
  const pid_t pid = fork();
  if (pid == 0) {  // only async-signal-safe calls from here to exec
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // Status 126 marks a failed setup in the child, apart from 127 for a program that could not be
    // started.
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    // The group is set before the user because after setuid the process may no longer change its
    // group.
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    // A program starts with the signals a shell would give it, not with those this test
    // ignores (an ignored signal stays ignored across exec).
    signal(SIGXFSZ, SIG_DFL);
    // Without an environment the child keeps this process's one; with one, even an empty list, it
    // gets only what is listed.
    if (environment) {
      execve(cargv[0], cargv.data(), cenv.data());
    } else {
      execv(cargv[0], cargv.data());
    }
    _exit(127);
  }
  return pid;
}

int waitForExit(int pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> exitWithin(int pid, int timeoutMs) {
  int status = 0;
  // Polls every 10 ms, so the last look can come up to 10 ms late: a timeout of 25 looks at 0, 10,
  // 20 and 30 ms, then gives up.
  for (int waited = 0;; waited += 10) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (ended < 0) return -1;
    if (waited >= timeoutMs) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void interruptProcess(int pid) { kill(pid, SIGINT); }

void killProcess(int pid) {
  kill(pid, SIGKILL);
  // Waiting reaps the killed child so it leaves no zombie.
  waitpid(pid, nullptr, 0);
}

int connectsPendingTo(int port) {
  int pending = 0;
  std::istringstream table(readFile("/proc/net/tcp"));
  std::string line;
  char wanted[8];
  // Port 8080 becomes ":1F90", matched against the end of the remote address; state "02" is a
  // connection still being opened.
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (remote.size() > 5 && remote.substr(remote.size() - 5) == wanted && state == "02") ++pending;
  }
  return pending;
}

std::optional<std::string> runUnprivileged(const std::function<std::string()>& task) {
  int fds[2] = {-1, -1};
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Supplementary groups are dropped as well, which startProcess does not do.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    const std::string result = task();
    for (std::size_t at = 0; at < result.size();) {
      const ssize_t n = write(fds[1], result.data() + at, result.size() - at);
      if (n <= 0) _exit(125);
      at += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  // The parent closes its write end so that read sees end of file once the child has exited.
  close(fds[1]);
  std::string result;
  char block[4096];
  for (ssize_t n; (n = read(fds[0], block, sizeof block)) > 0;) result.append(block, static_cast<std::size_t>(n));
  close(fds[0]);
  if (waitForExit(pid) != 0) return std::nullopt;
  return result;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  before_ = limit.rlim_cur;
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process.
  signalBefore_ = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered; the hard limit stays as it was.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(before_);
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, signalBefore_);
}

std::string missingFileText() { return std::strerror(ENOENT); }
std::string missingFolderText() { return std::strerror(ENOENT); }

bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool heldUpByFifo(const std::string& fifo, const std::function<void()>& action, int patienceMs) {
  std::atomic<bool> done = false;
  bool heldUp = false;
  std::thread watch([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    heldUp = true;
    // A non-blocking open for reading succeeds with no writer present, and it releases a writer
    // blocked in its own open.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[4096];
    while (!done) {  // open until the writer is through, so that it never meets a closed pipe
      if (::read(fd, buffer, sizeof buffer) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
  });
  action();
  // done is set only after the action returns, so the watcher keeps draining until the writer is
  // through.
  done = true;
  watch.join();
  return heldUp;
}

}  // namespace velmora4::test
