// SPDX-License-Identifier: GPL-3.0-or-later
// What output files do alike on every platform; the system calls are in posix/ and win32/.
#include "io/output_file.h"

namespace velmora4 {

bool OutputFile::Buffer::drain() {
  const auto n = static_cast<std::size_t>(pptr() - pbase());
  setp(data_, data_ + sizeof data_);
  if (owner_.fd_ < 0 || owner_.error_ != 0) return false;
  if (n > 0) owner_.writeOut(pbase(), n);
  return owner_.error_ == 0;
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type ch) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

void OutputFile::markWhole() {
  stream_.flush();
  if (error_ == 0) wholeEnd_ = written_;
}

// A file cut back to its last whole record is not told as part written: it holds whole
// records, which its caller counts.
std::string OutputFile::failureText(const std::string& reason, const std::string& notCut) const {
  std::string text = path_ + ": " + (errorStep_.empty() ? reason : errorStep_ + ": " + reason);
  if (!notCut.empty()) return text + "; it ends in part of a record, which cannot be cut off: " + notCut;
  return touched_ && !wholeEnd_ ? text + "; it is left part written" : text;
}

WriteResult writeOutputFile(const std::string& path, const std::function<void(std::ostream&)>& fill,
                            OutputFile::Targets targets) {
  OutputFile file(path, OutputFile::Mode::Replace, targets);
  if (file.isOpen()) fill(file.stream());
  return file.commit();
}

}  // namespace velmora4
