// SPDX-License-Identifier: GPL-3.0-or-later
// An input log opened once, by name or as standard input ("-"). Opening is the readability
// check, so nothing reads ahead: pipes, FIFOs and process substitutions decode completely.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora4 {

// What tells two names of one file apart from two files: device and inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // A terminal, /dev/null and the like: writing one overwrites nothing that was read from it.
  bool characterDevice = false;
  // The system told the file's number but not its volume (Wine does so for a file that a Unix
  // shell opened): it is taken to be that number's file on any volume, which at worst refuses
  // an output too many and never lets one overwrite an input.
  bool deviceUnknown = false;
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.inode == b.inode && a.characterDevice == b.characterDevice &&
           (a.device == b.device || a.deviceUnknown || b.deviceUnknown);
  }
};

// The file a name leads to (links followed); no value when there is none.
[[nodiscard]] std::optional<FileIdentity> identityOf(const std::string& path);
// The file standard output is, whatever name the shell opened it by; no value when closed.
[[nodiscard]] std::optional<FileIdentity> standardOutputIdentity();
// The same of standard error.
[[nodiscard]] std::optional<FileIdentity> standardErrorIdentity();

// The names of the command line's inputs as the program is to open them. On Windows, whose
// shells leave wildcards to the program, a name with * or ? in its last part stands for the
// files (not folders) it matches, or for itself when it matches none (opening it then says
// that no file matches it); elsewhere the shell has expanded them already and every name
// stands for itself.
[[nodiscard]] std::vector<std::string> expandedInputNames(const std::vector<std::string>& names);

// The first of `inputs` that `path` also names, by device and inode ("-" standing for whatever
// standard input is); no value when none.
[[nodiscard]] std::optional<std::string> inputNamedBy(const std::string& path, const std::vector<std::string>& inputs);

inline constexpr const char* kStandardInputName = "-";

class InputFile {
 public:
  // Never blocks: a FIFO without a writer opens at once and is waited for while reading.
  explicit InputFile(std::string path);
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  [[nodiscard]] const std::string& error() const { return error_; }  // why it did not open
  [[nodiscard]] std::optional<FileIdentity> identity() const;
  // A named regular file not read yet: its size, for reading it in pieces at any offset.
  [[nodiscard]] std::optional<std::uint64_t> regularFileSize() const;
  // A pipe, FIFO, device or socket rather than a file: nothing can be written beside it.
  [[nodiscard]] bool isStream() const { return waitable_; }

  struct ReadResult {
    std::size_t size = 0;  // 0: the end of the input
    std::string error;     // why reading failed
    bool stopped = false;  // `keepWaiting` said no while nothing had arrived
  };
  // Reads what is there, up to the buffer's size. While a pipe or FIFO has nothing yet,
  // `keepWaiting` is asked every few milliseconds; returning false ends the wait.
  [[nodiscard]] ReadResult read(std::span<std::uint8_t> buffer, const std::function<bool()>& keepWaiting = {});
  // What read() has delivered so far: how far a reading from the start has come.
  [[nodiscard]] std::uint64_t bytesRead() const { return bytesRead_; }
  // Fills `buffer` from `offset` of a regular file, leaving the position that read() uses alone,
  // so several threads can read pieces at once. Empty on success, else why not.
  [[nodiscard]] std::string readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

 private:
  void close();

  std::string path_;
  std::string error_;
  int fd_ = -1;
  bool owned_ = false;     // standard input stays open
  bool waitable_ = false;  // not a regular file: data arrives over time
  std::uint64_t bytesRead_ = 0;
};

}  // namespace velmora4
