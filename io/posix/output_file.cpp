// SPDX-License-Identifier: GPL-3.0-or-later
// See output_file.h. Descriptors, not paths, carry each step: the file checked is the file
// written, and a name is never resolved by hand.
#include "io/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>
#include <string_view>

namespace velmora4 {
namespace {

// Short, so that any target name the file system takes leaves room for it.
constexpr std::string_view kTemporaryPrefix = ".v4-";
constexpr int kTemporaryNameAttempts = 100;
constexpr const char* kCreateStep = "cannot create a file in its folder";

bool sameFile(const struct ::stat& a, const struct ::stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The open descriptor that `path` leads to, -1 for none: standard output or error (by what
// they are, whatever the name: /dev/stdout, //dev/./stdout, a link to either, the terminal's
// own name), or N of /dev/fd/N and /proc/self/fd/N where the name reaches it. Writing through
// the descriptor keeps what the shell opened: appending stays appending.
int openDescriptorNamedBy(const std::string& path) {
  struct ::stat named {};
  if (::stat(path.c_str(), &named) != 0) return -1;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    // A closed stream's stand-in is open for reading only: the name is then opened anew.
    struct ::stat stream {};
    const int access = ::fcntl(fd, F_GETFL);
    if (access >= 0 && (access & O_ACCMODE) != O_RDONLY && ::fstat(fd, &stream) == 0 && sameFile(stream, named)) {
      return fd;
    }
  }
  for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (path.size() <= prefix.size() || path.size() > prefix.size() + 6 || !path.starts_with(prefix)) continue;
    int n = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') return -1;
      n = n * 10 + (path[i] - '0');
    }
    struct ::stat open {};
    return ::fstat(n, &open) == 0 && sameFile(open, named) ? n : -1;
  }
  return -1;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string randomTemporaryName(const std::string& folder) {
  static thread_local std::minstd_rand random{std::random_device{}()};
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = folder + "/" + std::string(kTemporaryPrefix);
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// Failures of resources, not of rights: writing in place would only spoil the file as well.
bool isResourceError(int error) {
  return error == ENOSPC || error == EDQUOT || error == EMFILE || error == ENFILE || error == ENOMEM;
}

// Every signal whose default action ends the process and that a handler may catch: the
// temporary files with a name are removed before such a signal ends it.
bool endsTheProcess(int signal) {
  switch (signal) {
    case SIGHUP: case SIGINT: case SIGQUIT: case SIGILL: case SIGTRAP: case SIGABRT: case SIGBUS:
    case SIGFPE: case SIGUSR1: case SIGSEGV: case SIGUSR2: case SIGPIPE: case SIGALRM: case SIGTERM:
    case SIGXCPU: case SIGXFSZ: case SIGVTALRM: case SIGPROF: case SIGSYS:
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
#ifdef SIGIO
    case SIGIO:
#endif
#ifdef SIGPWR
    case SIGPWR:
#endif
      return true;
    default:
      return signal >= SIGRTMIN && signal <= SIGRTMAX;
  }
}

// Temporary files that have a name, removed when a signal would end the process. Only
// async-signal-safe calls happen in the handler.
class PendingNames {
 public:
  static PendingNames& instance() {
    static PendingNames names;
    return names;
  }

  int add(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
      bool expected = false;
      if (!claimed_[i].compare_exchange_strong(expected, true)) continue;
      std::memcpy(paths_[i], path.c_str(), path.size() + 1);
      installHandlers();
      active_[i].store(true);
      return i;
    }
    return -1;  // more at once than slots: this one is only removed by the normal paths
  }

  void remove(int slot) {
    if (slot < 0) return;
    active_[slot].store(false);
    claimed_[slot].store(false);
  }

  // While held, a signal that would end the process waits (a fault excepted): a copy over a
  // file's old content is finished before the process ends.
  void hold() {
    installHandlers();
    holding_.store(true);
  }
  void release() {
    holding_.store(false);
    if (const int signal = held_.exchange(0); signal != 0) ::raise(signal);
  }

 private:
  static constexpr int kSlots = 16;
  static constexpr int kMaxSignal = 65;  // NSIG on Linux: real-time signals included

  // A signal the process ignores stays ignored; one the program handles is handed on at once.
  void installHandlers() {
    bool expected = false;
    if (!installed_.compare_exchange_strong(expected, true)) return;
    for (int signal = 1; signal < kMaxSignal; ++signal) {
      if (!endsTheProcess(signal)) continue;
      struct sigaction action {};
      action.sa_handler = &PendingNames::onSignal;
      sigemptyset(&action.sa_mask);
      struct sigaction& before = previous_[signal];
      if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
      ::sigaction(signal, &action, nullptr);
    }
  }

  static void onSignal(int signal) {
    PendingNames& names = instance();
    const struct sigaction& before = names.previous_[signal];
    if (before.sa_handler != SIG_DFL) {  // the program handles it and cleans up on its way out
      ::sigaction(signal, &before, nullptr);
      ::raise(signal);
      return;
    }
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE ||
                       signal == SIGTRAP || signal == SIGSYS;
    if (names.holding_.load() && !fault) {
      names.held_.store(signal);
      return;
    }
    for (int i = 0; i < kSlots; ++i) {
      if (names.active_[i].load()) ::unlink(names.paths_[i]);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered as the handler returns (a fault: as the instruction reruns)
  }

  std::atomic<bool> claimed_[kSlots]{};
  std::atomic<bool> active_[kSlots]{};
  char paths_[kSlots][PATH_MAX]{};
  std::atomic<bool> installed_{false};
  std::atomic<bool> holding_{false};
  std::atomic<int> held_{0};
  struct sigaction previous_[kMaxSignal]{};
};

}  // namespace

OutputFile::OutputFile(std::string path, Mode mode, Targets targets) : path_(std::move(path)) {
  openTarget(mode, targets);
}

void OutputFile::openTarget(Mode mode, Targets targets) {
  const bool regularOnly = targets == Targets::RegularOnly;
  if (const int stream = openDescriptorNamedBy(path_); stream >= 0) {
    fd_ = ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
      fail(errno);
      return;
    }
    struct ::stat target {};
    if (regularOnly && (::fstat(fd_, &target) != 0 || !S_ISREG(target.st_mode))) {
      refuse(target.st_mode);
      discard();
    }
    return;
  }
  struct ::stat link {};
  if (::lstat(path_.c_str(), &link) != 0) {
    if (errno != ENOENT) {
      fail(errno);
    } else if (mode == Mode::InPlace) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
      if (fd_ < 0) fail(errno);
    } else {
      openTemporary(nullptr);
    }
    return;
  }
  if (S_ISDIR(link.st_mode)) {
    fail(EISDIR);
    return;
  }
  if (regularOnly) {
    // Told by its kind where the name shows it; the open below never waits in any case.
    struct ::stat followed = link;
    const bool known = !S_ISLNK(link.st_mode) || ::stat(path_.c_str(), &followed) == 0;
    if (known && !S_ISREG(followed.st_mode) && !S_ISDIR(followed.st_mode)) {
      refuse(followed.st_mode);
      return;
    }
  }
  // A link is followed only by the kernel, which refuses what protected_symlinks forbids.
  // Devices, pipes and sockets are written as they are; O_CREAT serves a dangling link.
  const bool regular = S_ISREG(link.st_mode);
  const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? O_NOFOLLOW : 0) | (S_ISLNK(link.st_mode) ? O_CREAT : 0) |
                    (regularOnly ? O_NONBLOCK : 0);
  fd_ = ::open(path_.c_str(), flags, 0666);
  if (fd_ < 0) {
    // A FIFO or socket put there since the look above, with nobody at its other end.
    if (regularOnly && errno == ENXIO) {
      refuse(S_IFIFO);
    } else {
      fail(errno);
    }
    return;
  }
  struct ::stat target {};
  if (::fstat(fd_, &target) != 0) {
    fail(errno);
    discard();
    return;
  }
  if (S_ISDIR(target.st_mode)) {
    fail(EISDIR);
    discard();
    return;
  }
  if (regularOnly) {
    if (!S_ISREG(target.st_mode)) {
      refuse(target.st_mode);
      discard();
      return;
    }
    const int status = ::fcntl(fd_, F_GETFL);
    if (status >= 0) ::fcntl(fd_, F_SETFL, status & ~O_NONBLOCK);
  }
  truncatePending_ = S_ISREG(target.st_mode);
  if (!truncatePending_ || mode == Mode::InPlace) return;  // a device, pipe or socket; a live output
  const int targetFd = fd_;
  fd_ = -1;
  if (regular) {
    // A regular file, writable as the shell would find it: replace it whole.
    if (openTemporary(&target)) {
      ::close(targetFd);
      truncatePending_ = false;
      return;
    }
    if (isResourceError(error_)) {
      ::close(targetFd);
      return;
    }
    error_ = 0;
    errorStep_.clear();
  }
  // The file a link leads to, or one whose folder refuses new files, is written where it is:
  // the new content waits in the system's temporary folder and is copied over the old at
  // commit, so a failed or interrupted run leaves the file as it was.
  targetFd_ = targetFd;
  if (openInterimCopy()) {
    truncatePending_ = false;
    return;
  }
  fd_ = std::exchange(targetFd_, -1);
  inPlace_ = true;
}

bool OutputFile::openInterimCopy() {
  const char* folder = std::getenv("TMPDIR");
  interimFolder_ = folder && *folder ? folder : "/tmp";
#ifdef O_TMPFILE
  fd_ = ::open(interimFolder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  if (fd_ >= 0) return true;
  // Only the descriptor is needed: the name goes at once.
  const int error = takeHiddenName(interimFolder_, [this](const std::string& name) {
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    return fd_ >= 0 ? 0 : errno;
  });
  if (error != 0) return false;
  ::unlink(temporaryName_.c_str());
  forgetTemporaryName();
  return true;
}

// Room for the new content first, where the file system reserves it: a full disk then leaves
// the old content whole. Signals wait while the old content is overwritten.
void OutputFile::copyOverTarget() {
  const off_t size = ::lseek(fd_, 0, SEEK_CUR);
  if (size < 0) {
    fail(errno);
    return;
  }
#ifdef FALLOC_FL_KEEP_SIZE
  if (size > 0 && ::fallocate(targetFd_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS && errno != EINVAL) {
    fail(errno);
    return;
  }
#endif
  PendingNames::instance().hold();
  touched_ = true;
  std::vector<char> block(std::min<std::size_t>(static_cast<std::size_t>(size), std::size_t{1} << 20));
  for (off_t at = 0; at < size && error_ == 0;) {
    const ssize_t got = ::pread(fd_, block.data(), std::min<std::size_t>(block.size(), static_cast<std::size_t>(size - at)), at);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      fail(got < 0 ? errno : EIO);
      break;
    }
    for (ssize_t put = 0; put < got && error_ == 0;) {
      const ssize_t n = ::pwrite(targetFd_, block.data() + put, static_cast<std::size_t>(got - put), at + put);
      if (n >= 0) {
        put += n;
      } else if (errno != EINTR) {
        fail(errno);
      }
    }
    at += got;
  }
  if (error_ == 0 && ::ftruncate(targetFd_, size) != 0) fail(errno);
  PendingNames::instance().release();
}

// A nameless file where the file system has them, else a short hidden name. Takes over the
// owner, group and rights of the file it replaces, as far as the process may.
bool OutputFile::openTemporary(const struct ::stat* replaced) {
#ifdef O_TMPFILE
  if (::access("/proc/self/fd", X_OK) == 0) {  // linkat() reaches a nameless file through it
    fd_ = ::open(folderOf(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) temporary_ = true;
  }
#endif
  if (fd_ < 0) {
    const int error = takeHiddenName(folderOf(path_), [this](const std::string& name) {
      fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
      return fd_ >= 0 ? 0 : errno;
    });
    if (error != 0) {
      fail(error, replaced ? kCreateStep : "");
      return false;
    }
    temporary_ = true;
  }
  if (replaced) {
    // Best effort: a file we may not give away keeps our owner, and then our group if need be.
    const bool owned = ::fchown(fd_, replaced->st_uid, replaced->st_gid) == 0 ||
                       ::fchown(fd_, static_cast<uid_t>(-1), replaced->st_gid) == 0;
    static_cast<void>(owned);
    (void)::fchmod(fd_, replaced->st_mode & 07777);
  }
  return true;
}

OutputFile::~OutputFile() {
  if (!committed_) discard();
}

void OutputFile::fail(int error, const std::string& step) {
  if (error_ != 0) return;
  error_ = error;
  errorStep_ = step;
}

// What the name stands for is not a regular file: refused, not opened for writing.
void OutputFile::refuse(mode_t type) {
  if (error_ != 0) return;
  error_ = EINVAL;
  refusal_ = S_ISFIFO(type)   ? "not a regular file but a FIFO (named pipe)"
             : S_ISSOCK(type) ? "not a regular file but a socket"
             : S_ISCHR(type)  ? "not a regular file but a character device"
             : S_ISBLK(type)  ? "not a regular file but a block device"
                              : "not a regular file";
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (targetFd_ >= 0) ::close(targetFd_);
  targetFd_ = -1;
  if (!temporaryName_.empty()) ::unlink(temporaryName_.c_str());
  forgetTemporaryName();
}

void OutputFile::writeOut(const char* data, std::size_t size) {
  if (truncatePending_) {
    truncatePending_ = false;
    touched_ = true;
    if (::ftruncate(fd_, 0) != 0 && errno != EINVAL) fail(errno);
  }
  while (size > 0 && error_ == 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      // Beyond the file-size limit is as true of the file itself; other failures of the
      // interim copy would mislead without saying where it is.
      if (errno != EINTR) fail(errno, targetFd_ >= 0 && errno != EFBIG ? "its interim copy in " + interimFolder_ : "");
      continue;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
}

// The descriptor's position is where the last write ended, also when it appends.
std::string OutputFile::cutBackToWhole() {
  if (!wholeEnd_ || written_ == *wholeEnd_ || fd_ < 0) return {};
  struct ::stat target {};
  if (::fstat(fd_, &target) != 0) return std::strerror(errno);
  if (!S_ISREG(target.st_mode)) return {};
  const off_t end = ::lseek(fd_, 0, SEEK_CUR);
  if (end < 0) return std::strerror(errno);
  const off_t whole = end - static_cast<off_t>(written_ - *wholeEnd_);
  while (::ftruncate(fd_, std::max<off_t>(whole, 0)) != 0) {
    if (errno != EINTR) return std::strerror(errno);
  }
  written_ = *wholeEnd_;
  return {};
}

WriteResult OutputFile::commit() {
  committed_ = true;
  stream_.flush();
  buffer_.drain();
  if (fd_ >= 0 && error_ == 0 && truncatePending_) writeOut(nullptr, 0);  // an empty output
  if (fd_ >= 0 && error_ == 0 && targetFd_ >= 0) copyOverTarget();
  if (targetFd_ >= 0 && ::close(targetFd_) != 0 && errno != EINTR) fail(errno);
  targetFd_ = -1;
  if (fd_ >= 0 && error_ == 0 && temporary_ && temporaryName_.empty()) nameTemporary();
  const std::string notCut = error_ != 0 ? cutBackToWhole() : std::string();
  if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR) fail(errno);
  fd_ = -1;
  if (error_ == 0 && temporary_ && ::rename(temporaryName_.c_str(), path_.c_str()) != 0) {
    fail(errno, "cannot put the new file in place");
  }
  if (error_ != 0) {
    discard();
    const std::string reason = refusal_.empty() ? std::strerror(error_) : refusal_;
    return {false, failureText(reason, notCut)};
  }
  forgetTemporaryName();
  return {true, {}};
}

// A nameless file gets a short hidden name beside the target, from which rename() replaces
// the target in one step.
void OutputFile::nameTemporary() {
  const std::string viaProc = "/proc/self/fd/" + std::to_string(fd_);
  const int error = takeHiddenName(folderOf(path_), [&viaProc](const std::string& name) {
    return ::linkat(AT_FDCWD, viaProc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
  });
  if (error != 0) fail(error, "cannot give the new file a name");
}

// Tries short hidden names beside the target until `create` makes one (0) or fails for another
// reason than the name being taken (that error). The name is removed on a signal from the start.
int OutputFile::takeHiddenName(const std::string& folder, const std::function<int(const std::string&)>& create) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string name = randomTemporaryName(folder);
    const int slot = PendingNames::instance().add(name);
    const int error = create(name);
    if (error == 0) {
      temporaryName_ = name;
      pendingSlot_ = slot;
      return 0;
    }
    PendingNames::instance().remove(slot);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

void OutputFile::forgetTemporaryName() {
  temporaryName_.clear();
  PendingNames::instance().remove(pendingSlot_);
  pendingSlot_ = -1;
}

}  // namespace velmora4
