// Writing an output file so that a failure never passes for success and never spoils an
// earlier good file: the text goes to a temporary file beside the target, which is renamed
// into place only when every byte was written.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace velmora4 {

struct WriteResult {
  bool ok = false;
  std::string error;  // "<path>: <reason>" when not ok
};

class OutputFile {
 public:
  // Opens the file to be written. A target that exists but is no regular file (a device such
  // as /dev/null) is written directly; a folder is refused.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  [[nodiscard]] bool isOpen() const { return file_ != nullptr; }
  [[nodiscard]] std::ostream& stream() { return stream_; }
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

  void fail(int error);
  void discard();

  std::string path_;        // as the user named it
  std::string targetPath_;  // where it ends up (links resolved)
  std::string writePath_;   // the temporary file, or the target itself
  std::FILE* file_ = nullptr;
  int error_ = 0;
  bool committed_ = false;
  Buffer buffer_{*this};
  std::ostream stream_{&buffer_};
};

// Writes `path` with what `fill` puts into the stream.
[[nodiscard]] WriteResult writeOutputFile(const std::string& path,
                                          const std::function<void(std::ostream&)>& fill);

}  // namespace velmora4
