// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers the tests share: a temporary folder, files from bytes, and KISS logs from frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/kiss_decoder.h"
#include "decoder/record_table.h"
#include "io/utf8_path.h"
#include "tools/sample_log.h"

namespace velmora4::test {

// Record n's reading of `field` (its 16-bit word, its single, or its bit as 0 or 1) set in the
// record's frame, for a value a log would not give so easily.
void setReading(RecordColumns& table, int n, int field, double reading);
// Appends a record whose frame holds zeros, with the stamp given.
bool appendBlankRecord(RecordColumns& table, std::string_view stamp = {});

using Bytes = std::vector<std::uint8_t>;

// File names are UTF-8 in the tests as in the program, whatever the system's own code page.
using velmora4::utf8Name;
using velmora4::utf8Path;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  // Under `base` instead of the system's temporary folder, when base is a writable folder.
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string file(std::string_view name) const { return utf8Name(path_ / utf8Path(name)); }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::string& path, const Bytes& bytes);
void writeFile(const std::string& path, std::string_view text);
[[nodiscard]] std::string readFile(const std::string& path);

// Bytes from a list, for short literal frames.
[[nodiscard]] inline Bytes bytes(std::initializer_list<std::uint8_t> list) { return Bytes(list); }
[[nodiscard]] Bytes concat(std::initializer_list<Bytes> parts);
// FEND, the frame with escapes, FEND.
[[nodiscard]] Bytes kissFrame(const Bytes& frame);
// Three passes an orbit and more apart, with losses and damage inside and at their edges.
[[nodiscard]] std::vector<sample::PassPlan> threePasses();

// A telemetry frame of the given length whose field bytes are all `fill`.
[[nodiscard]] Bytes telemetryFrameOfLength(std::size_t ownBytes, std::uint8_t fill = 0x11);

// Starts a program with its output and errors going to files (or /dev/null when empty) and
// the given environment (the test's own when `environment` is null). `unprivileged` drops root
// rights first, so that rights on files count. Returns the process id, or -1.
int startProcess(const std::vector<std::string>& argv, const std::string& stdoutPath,
                 const std::string& stderrPath, bool unprivileged = false,
                 const std::vector<std::string>* environment = nullptr);
// Waits for it; its exit status, or -1 when it did not exit normally.
int waitForExit(int pid);

// A program run to its end: its exit status and what it wrote.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};
// Runs it to its end, its output and errors caught in files of `dir` that are then removed.
[[nodiscard]] ProgramRun runToEnd(const std::vector<std::string>& argv, const TempDir& dir, bool unprivileged = false);
// Its exit status (-1 when it did not exit normally) if it ends within `timeoutMs`; no value
// while it still runs, and then it may be waited for again.
[[nodiscard]] std::optional<int> exitWithin(int pid, int timeoutMs);
// Ctrl+C as at the program's console: SIGINT here, a console's Ctrl+C event on Windows.
void interruptProcess(int pid);
// Ends it at once and waits for it.
void killProcess(int pid);
// How many TCP connections to `port` on loopback wait for their answer (SYN sent).
[[nodiscard]] int connectsPendingTo(int port);

// Runs `task` in a child process that has given up root rights first (when it had them), so
// that rights on files count as for any user. What the task returned, or no value when the
// child could not give up root or did not finish.
[[nodiscard]] std::optional<std::string> runUnprivileged(const std::function<std::string()>& task);
// Whether FileSizeLimit below (and an always-full /dev/full) can make writes fail here.
#ifdef _WIN32
inline constexpr bool kCanMakeWritesFail = false;
#else
inline constexpr bool kCanMakeWritesFail = true;
#endif
// While it lives, no file of this process (nor of the processes it starts) may grow past
// `bytes`, and a write past it fails with EFBIG instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uint64_t before_ = 0;
  void (*signalBefore_)(int) = nullptr;
};

// Whether a limit on a process's address space (ulimit -v, RLIMIT_AS) can make its memory run
// out: not under AddressSanitizer, which reserves far more address space than it uses, nor on
// Windows.
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCanLimitAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kCanLimitAddressSpace = false;
#else
inline constexpr bool kCanLimitAddressSpace = true;
#endif
#else
inline constexpr bool kCanLimitAddressSpace = true;
#endif

// The process's address space now, in bytes (Linux; 0 where the system does not tell it).
[[nodiscard]] std::uint64_t addressSpaceInUse();

// What the system says of a file that is not there, and of a folder that is not.
[[nodiscard]] std::string missingFileText();
[[nodiscard]] std::string missingFolderText();

// Whether the system has FIFOs (named pipes in the file system), and one made at `path`.
// And whether file names may hold control bytes (a newline, ESC).
// And whether a test may make symbolic links (Windows asks for a privilege, Wine has none).
#ifdef _WIN32
inline constexpr bool kHaveFifos = false;
inline constexpr bool kHaveControlBytesInNames = false;
inline constexpr bool kCanMakeSymlinks = false;
#else
inline constexpr bool kHaveFifos = true;
inline constexpr bool kHaveControlBytesInNames = true;
inline constexpr bool kCanMakeSymlinks = true;
#endif
[[nodiscard]] bool makeFifo(const std::string& path);

// Runs `action`, which must not wait for a reader of the FIFO `fifo`. Should it still be
// running after `patienceMs`, the FIFO is opened for reading and drained until it returns, so
// that a fault ends the test instead of hanging it; true when that was needed (it was held up).
[[nodiscard]] bool heldUpByFifo(const std::string& fifo, const std::function<void()>& action, int patienceMs = 5000);

// Records 1..count of a run's table, each whole.
std::vector<TelemetryRecord> recordsOf(const DecodingState& state, int count);

// Bytes decoded as one log, all their records kept (past the window's capacity too).
struct DecodedBytes {
  std::vector<TelemetryRecord> records;
  DecodeCounts counts;
};
[[nodiscard]] DecodedBytes decodeAll(const Bytes& bytes);

}  // namespace velmora4::test
