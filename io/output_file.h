// SPDX-License-Identifier: GPL-3.0-or-later
// Writing an output file so that a failure never passes for success and never spoils an
// earlier good file: a regular file is written to a nameless (or short hidden) temporary file
// in the same folder, which takes the target's name only when every byte was written.
// A regular file that cannot be replaced that way (the file a symbolic link leads to, opened
// through an open() the kernel checks and never resolved by hand; a file whose folder refuses
// new files) is written to an interim copy in the system's temporary folder, then copied over
// its old content at commit; only where no such copy can be made is it written as it goes.
// Devices, pipes, sockets and the standard streams are written in place, as the shell's ">"
// would.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace velmora4 {

struct WriteResult {
  bool ok = false;
  std::string error;  // "<path>: <reason>" when not ok
};

class OutputFile {
 public:
  enum class Mode {
    Replace,  // the whole file appears at commit(), or nothing changes
    InPlace,  // written as it goes, each flush visible (a live run's output)
  };

  enum class Targets {
    Any,          // whatever the name stands for, as the shell's ">" would write it
    RegularOnly,  // a regular file, new or not; a pipe, socket or device is refused, since
                  // opening or writing one may wait for a peer (a window must never wait)
  };

  explicit OutputFile(std::string path, Mode mode = Mode::Replace, Targets targets = Targets::Any);
  ~OutputFile();  // without commit(): the temporary file is removed, the target left as it was
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  // A regular file written as it goes, for want of a place to write its new content first:
  // an interruption leaves it part written.
  [[nodiscard]] bool spoiledIfInterrupted() const { return inPlace_; }
  [[nodiscard]] std::ostream& stream() { return stream_; }
  // Written as it goes: all written so far ends a whole record. Once a record has been marked,
  // a failed write makes commit() cut a regular file back to the last mark, so that it never
  // ends in part of a record; the records it keeps are then the caller's to tell.
  void markWhole();
  // Flushes, closes and puts the file in place. The first failure seen is reported.
  [[nodiscard]] WriteResult commit();

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(OutputFile& owner) : owner_(owner) { setp(data_, data_ + sizeof data_); }
    bool drain();

   protected:
    int_type overflow(int_type ch) override;
    int sync() override { return drain() ? 0 : -1; }

   private:
    OutputFile& owner_;
    char data_[1 << 16];
  };

  // After a failed write: the bytes past the last mark leave a regular file. Empty when done or
  // when there is nothing to cut, else why not.
  [[nodiscard]] std::string cutBackToWhole();

  // "PATH: [STEP: ]REASON", and what the failure left of the file.
  [[nodiscard]] std::string failureText(const std::string& reason, const std::string& notCut) const;

  std::uint64_t written_ = 0;               // bytes the file took from this object
  std::optional<std::uint64_t> wholeEnd_;   // of them, those up to the last mark
#ifdef _WIN32
  // A temporary file beside the target, deleted by the system should the process end before
  // commit (its delete is pending until then), renamed over the target through its handle.
  void openTarget(Mode mode, Targets targets);
  bool openTemporaryBeside(const std::wstring& target, bool created);
  void writeOut(const char* data, std::size_t size);
  void fail(unsigned long error, const std::string& step = {});
  void discard();

  std::string path_;
  int fd_ = -1;                  // a descriptor over the handle written
  bool temporary_ = false;       // fd_ is the temporary file, renamed at commit
  unsigned long attributes_ = 0; // the replaced file's, given to the new one
  bool inPlace_ = false;         // a regular file written as it goes
  bool touched_ = false;
  bool truncatePending_ = false;
  unsigned long error_ = 0;
  std::string errorStep_;
  std::string refusal_;
  bool committed_ = false;
#else
  void openTarget(Mode mode, Targets targets);
  void refuse(mode_t type);
  bool openTemporary(const struct ::stat* replaced);
  bool openInterimCopy();
  void copyOverTarget();
  void nameTemporary();
  int takeHiddenName(const std::string& folder, const std::function<int(const std::string&)>& create);
  void forgetTemporaryName();
  void writeOut(const char* data, std::size_t size);
  void fail(int error, const std::string& step = {});
  void discard();

  std::string path_;          // as the user named it
  std::string temporaryName_; // the temporary file's name while it has one
  int pendingSlot_ = -1;      // its entry among the names removed on a signal
  int fd_ = -1;               // what is written: a temporary file or the target itself
  int targetFd_ = -1;         // a target written where it is, once fd_ (an interim copy) is whole
  std::string interimFolder_; // where the interim copy is
  bool inPlace_ = false;      // a regular file written as it goes
  bool touched_ = false;      // the target's old content is cut or overwritten
  bool temporary_ = false;    // fd_ is a temporary file, linked or renamed at commit
  bool truncatePending_ = false;  // in place over a regular file: cut it at the first write
  int error_ = 0;
  std::string errorStep_;     // which step failed, when the reason alone would mislead
  std::string refusal_;       // why the target is refused, in place of the error's text
  bool committed_ = false;
#endif
  Buffer buffer_{*this};
  std::ostream stream_{&buffer_};
};

// Writes `path` with what `fill` puts into the stream.
[[nodiscard]] WriteResult writeOutputFile(const std::string& path,
                                          const std::function<void(std::ostream&)>& fill,
                                          OutputFile::Targets targets = OutputFile::Targets::Any);

}  // namespace velmora4
