// See output_file.h. The temporary file is created exclusively ("x") so an existing file of
// that name is never touched.
#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace velmora4 {
namespace fs = std::filesystem;

namespace {

// Gives "<target>.tmp<n>" with n from 0 to 999999, from a generator seeded once per thread, so
// names drawn by several threads or attempts differ without shared state.
std::string temporaryNameBeside(const std::string& target) {
  static thread_local std::minstd_rand random{std::random_device{}()};
  return target + ".tmp" + std::to_string(random() % 1000000);
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)), targetPath_(path_) {
  std::error_code ec;
  // The error_code overload keeps a missing target from throwing: its status is "not found", so it
  // is neither a folder nor an existing file and goes on to the temporary file.
  const fs::file_status status = fs::status(targetPath_, ec);
  if (fs::is_directory(status)) {
    fail(EISDIR);
    return;
  }
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    writePath_ = targetPath_;  // a device or pipe cannot be replaced, only written
    // errno is cleared so a stale value from earlier calls is not reported; a failure that leaves
    // it 0 is reported as EIO.
    errno = 0;
    file_ = std::fopen(writePath_.c_str(), "wb");
    if (!file_) fail(errno ? errno : EIO);
    return;
  }
  // A link is resolved so the rename below replaces the file it points to, not the link itself; if
  // resolving fails the link path is used as named.
  if (fs::is_symlink(fs::symlink_status(targetPath_, ec))) {
    const fs::path resolved = fs::canonical(targetPath_, ec);
    if (!ec) targetPath_ = resolved.string();
  }
  // Up to 100 names are tried while the only failure is a name clash (EEXIST); any other error
  // stops at once and is reported below.
  for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
    writePath_ = temporaryNameBeside(targetPath_);
    errno = 0;
    file_ = std::fopen(writePath_.c_str(), "wbx");
    if (!file_ && errno != EEXIST) break;
  }
  if (!file_) fail(errno ? errno : EIO);
}

// Without commit the buffered text is dropped and the temporary file removed, so the target keeps
// what it held before.
OutputFile::~OutputFile() {
  if (!committed_) discard();
}

// Only the first error is kept, so a later close or rename failure cannot hide the cause.
void OutputFile::fail(int error) {
  if (error_ == 0) error_ = error;
}

void OutputFile::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
    if (writePath_ != targetPath_) std::remove(writePath_.c_str());
  }
}

// Writes the put area to the file and resets it; after an error the bytes are dropped so further
// output keeps failing cheaply instead of writing a partial file.
bool OutputFile::Buffer::drain() {
  const auto n = static_cast<std::size_t>(pptr() - pbase());
  if (n == 0) return owner_.error_ == 0;
  if (!owner_.file_ || owner_.error_ != 0) {
    setp(data_, data_ + sizeof data_);
    return false;
  }
  errno = 0;
  if (std::fwrite(pbase(), 1, n, owner_.file_) != n) owner_.fail(errno ? errno : EIO);
  setp(data_, data_ + sizeof data_);
  return owner_.error_ == 0;
}

// Called when the 64 KiB area is full; the pending character goes into the area just emptied, and
// eof on failure sets the stream's badbit.
OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type ch) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

// committed_ is set first so the destructor does not discard; on failure this method removes the
// temporary file itself.
WriteResult OutputFile::commit() {
  committed_ = true;
  stream_.flush();
  // Drained directly too, because flush does nothing on a stream whose state is not good.
  buffer_.drain();
  if (file_) {
    errno = 0;
    if (std::fflush(file_) != 0) fail(errno ? errno : EIO);
    errno = 0;
    if (std::fclose(file_) != 0) fail(errno ? errno : EIO);
    file_ = nullptr;
  }
  if (error_ == 0 && writePath_ != targetPath_) {
    std::error_code ec;
    const fs::file_status old = fs::status(targetPath_, ec);
    // The new file takes the old one's permissions so replacing it keeps its mode; a failure here
    // is ignored and not reported.
    if (fs::exists(old)) fs::permissions(writePath_, old.permissions(), ec);
    fs::rename(writePath_, targetPath_, ec);
    if (ec) fail(ec.value());
  }
  if (error_ != 0) {
    // writePath_ is empty when the constructor refused a folder, and equals the target for a
    // device; only a temporary file is removed.
    if (!writePath_.empty() && writePath_ != targetPath_) std::remove(writePath_.c_str());
    return {false, path_ + ": " + std::strerror(error_)};
  }
  return {true, {}};
}

WriteResult writeOutputFile(const std::string& path, const std::function<void(std::ostream&)>& fill) {
  OutputFile file(path);
  // fill is skipped when opening failed; commit then reports that error with the user's path.
  if (file.isOpen()) fill(file.stream());
  return file.commit();
}

}  // namespace velmora4
