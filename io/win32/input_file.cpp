// SPDX-License-Identifier: GPL-3.0-or-later
// Handles opened so that other programs may go on writing, renaming and deleting a log while it
// is read (a station's recorder still has it open); a program that denies that is told by the
// system's own words. A pipe is waited for in slices, asking between them whether to go on.
#include "io/input_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "io/win32/system_text.h"

namespace velmora4 {
namespace {

constexpr DWORD kWaitSliceMs = 20;
constexpr DWORD kMostPerRead = 1u << 30;

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return std::nullopt;
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_CHAR) return FileIdentity{0, 0, true};
  if (type != FILE_TYPE_DISK) return std::nullopt;  // a pipe has no file
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) != 0) {
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, false};
  }
  // Wine refuses the call above for a standard handle that a Unix shell opened, but tells the
  // file's number, without its volume.
  FILE_ID_INFO id{};
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) == 0) return std::nullopt;
  std::uint64_t number = 0;
  std::memcpy(&number, id.FileId.Identifier, sizeof number);
  return FileIdentity{id.VolumeSerialNumber, number, false, id.VolumeSerialNumber == 0};
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
  // Neither reading nor writing: asking who a file is must not disturb whoever holds it.
  const HANDLE handle =
      ::CreateFileW(win32::widePath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileIdentity> identity = identityOfHandle(handle);
  ::CloseHandle(handle);
  return identity;
}

std::optional<FileIdentity> standardOutputIdentity() { return identityOfHandle(::GetStdHandle(STD_OUTPUT_HANDLE)); }
std::optional<FileIdentity> standardErrorIdentity() { return identityOfHandle(::GetStdHandle(STD_ERROR_HANDLE)); }

namespace {

// Whether `name` matches `pattern` (* any run, ? any one character), without regard to case.
// The system's own search also matches a file by its short 8.3 name, by which "*.kss" finds
// "pass1.kssx" (PASS1~1.KSS); this check on the long name keeps such files out.
bool matchesPattern(std::wstring_view name, std::wstring_view pattern) {
  const auto same = [](wchar_t a, wchar_t b) { return ::CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL; };
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t star = std::wstring_view::npos;
  std::size_t afterStar = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || (pattern[p] != L'*' && same(pattern[p], name[n])))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      afterStar = n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++afterStar;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// Where the last part of a name begins: the part a pattern may be in.
std::size_t lastPartOf(const std::string& name) {
  const std::size_t separator = name.find_last_of("\\/:");
  return separator == std::string::npos ? 0 : separator + 1;
}

bool isPattern(const std::string& name) { return name.find_first_of("*?", lastPartOf(name)) != std::string::npos; }

}  // namespace

std::vector<std::string> expandedInputNames(const std::vector<std::string>& names) {
  std::vector<std::string> expanded;
  for (const std::string& name : names) {
    const std::size_t lastPart = lastPartOf(name);
    if (!isPattern(name)) {
      expanded.push_back(name);
      continue;
    }
    const std::wstring pattern = win32::widePath(name.substr(lastPart));
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(win32::widePath(name).c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    const std::size_t before = expanded.size();
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && matchesPattern(found.cFileName, pattern)) {
          expanded.push_back(name.substr(0, lastPart) + win32::utf8Of(found.cFileName));
        }
      } while (::FindNextFileW(search, &found) != 0);
      ::FindClose(search);
    }
    if (expanded.size() == before) expanded.push_back(name);  // told as matching nothing when opened
  }
  return expanded;
}

std::optional<std::string> inputNamedBy(const std::string& path, const std::vector<std::string>& inputs) {
  const std::optional<FileIdentity> target = identityOf(path);
  if (!target) return std::nullopt;
  for (const std::string& input : inputs) {
    // "-" is whatever the shell gave as standard input: "< run.kss" makes it that file.
    const std::optional<FileIdentity> read =
        input == kStandardInputName ? identityOfHandle(::GetStdHandle(STD_INPUT_HANDLE)) : identityOf(input);
    if (read == target) return input;
  }
  return std::nullopt;
}

InputFile::InputFile(std::string path) : path_(std::move(path)) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  int fd = -1;
  if (path_ == kStandardInputName) {
    fd = 0;
    handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
      error_ = win32::systemMessage(ERROR_INVALID_HANDLE);
      return;
    }
  } else {
    const std::wstring wide = win32::widePath(path_);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      error_ = "Is a directory";
      return;
    }
    handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      // A pattern is left as it stands when it matches no file; no file can bear its name.
      error_ = isPattern(path_) ? "no file matches it" : win32::lastSystemMessage();
      return;
    }
    fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
      error_ = "too many open files";
      ::CloseHandle(handle);
      return;
    }
    owned_ = true;
  }
  fd_ = fd;
  waitable_ = ::GetFileType(handle) != FILE_TYPE_DISK;
}

void InputFile::close() {
  if (fd_ >= 0 && owned_) ::_close(fd_);
  fd_ = -1;
  owned_ = false;
}

std::optional<FileIdentity> InputFile::identity() const {
  if (fd_ < 0) return std::nullopt;
  return identityOfHandle(handleOf(fd_));
}

std::optional<std::uint64_t> InputFile::regularFileSize() const {
  if (fd_ < 0 || !owned_ || waitable_) return std::nullopt;
  LARGE_INTEGER size{};
  LARGE_INTEGER position{};
  const HANDLE handle = handleOf(fd_);
  if (::GetFileSizeEx(handle, &size) == 0) return std::nullopt;
  if (::SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) == 0 || position.QuadPart != 0) {
    return std::nullopt;  // not read from its start
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

InputFile::ReadResult InputFile::read(std::span<std::uint8_t> buffer, const std::function<bool()>& keepWaiting) {
  ReadResult result;
  if (fd_ < 0) {
    result.error = error_.empty() ? win32::systemMessage(ERROR_INVALID_HANDLE) : error_;
    return result;
  }
  const HANDLE handle = handleOf(fd_);
  bool peek = keepWaiting && ::GetFileType(handle) == FILE_TYPE_PIPE;
  for (;;) {
    if (peek) {
      DWORD available = 0;
      if (::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0) {
        if (::GetLastError() == ERROR_BROKEN_PIPE) return result;  // its writer is done: the end
        // A pipe that cannot be looked into (Wine gives some): read it as it comes.
        peek = false;
        continue;
      }
      if (available == 0) {
        if (!keepWaiting()) {
          result.stopped = true;
          return result;
        }
        ::Sleep(kWaitSliceMs);
        continue;
      }
    }
    DWORD n = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), kMostPerRead));
    if (::ReadFile(handle, buffer.data(), wanted, &n, nullptr) == 0) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) return result;
      result.error = win32::lastSystemMessage();
      return result;
    }
    result.size = n;
    bytesRead_ += n;
    return result;
  }
}

// On a handle opened for plain reads an offset read also moves the handle's position: pieces
// are read this way only once the file's size was taken, and read() is not used after it.
std::string InputFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  std::uint8_t* out = buffer.data();
  std::size_t n = buffer.size();
  const HANDLE handle = handleOf(fd_);
  while (n > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (::ReadFile(handle, out, static_cast<DWORD>(std::min<std::size_t>(n, kMostPerRead)), &got, &at) == 0) {
      if (::GetLastError() == ERROR_HANDLE_EOF) return "the file became shorter while it was read";
      return win32::lastSystemMessage();
    }
    if (got == 0) return "the file became shorter while it was read";
    out += got;
    n -= got;
    offset += got;
  }
  return {};
}

}  // namespace velmora4
