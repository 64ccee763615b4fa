// SPDX-License-Identifier: GPL-3.0-or-later
// See log_file.h. A handle without a stream buffer, every write appended at the file's end as
// the system finds it, so that another program appending too loses nothing of ours. Others may
// read, write and delete the log while it is open, as a station's tools do.
#include "io/log_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <utility>

#include "io/win32/system_text.h"

namespace velmora4 {
namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

LogFile::LogFile(std::string path) : path_(std::move(path)) {
  const std::wstring wide = win32::widePath(path_);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error_ = "Is a directory";  // as the POSIX build words it
    return;
  }
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error_ = win32::lastSystemMessage();
    return;
  }
  regular_ = ::GetFileType(handle) == FILE_TYPE_DISK;
  fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd_ < 0) {
    error_ = "too many open files";
    ::CloseHandle(handle);
  }
}

LogFile::Written LogFile::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return {0, win32::systemMessage(ERROR_INVALID_HANDLE)};
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED atEnd{};
    if (regular_) atEnd.Offset = atEnd.OffsetHigh = 0xFFFFFFFF;  // appended where the file ends now
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    if (::WriteFile(handleOf(fd_), bytes.data() + done, chunk, &written, regular_ ? &atEnd : nullptr) == 0) {
      return {done, win32::lastSystemMessage()};
    }
    if (written == 0) return {done, win32::systemMessage(ERROR_WRITE_FAULT)};  // no progress: never loop on it
    done += written;
  }
  return {done, {}};
}

std::uint64_t LogFile::size() const {
  LARGE_INTEGER size{};
  if (fd_ < 0 || !regular_ || ::GetFileSizeEx(handleOf(fd_), &size) == 0) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::string LogFile::cutTo(std::uint64_t size) {
  if (fd_ < 0) return win32::systemMessage(ERROR_INVALID_HANDLE);
  if (!regular_) return {};
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (::SetFileInformationByHandle(handleOf(fd_), FileEndOfFileInfo, &end, sizeof end) == 0) {
    return win32::lastSystemMessage();
  }
  return {};
}

std::string LogFile::close() {
  if (fd_ < 0) return {};
  const HANDLE handle = handleOf(fd_);
  // Some file systems tell a failed write only when the data reaches the disk.
  const bool flushed = !regular_ || ::FlushFileBuffers(handle) != 0;
  const std::string why = flushed ? std::string() : win32::lastSystemMessage();
  ::_close(std::exchange(fd_, -1));
  return why;
}

}  // namespace velmora4
