// SPDX-License-Identifier: GPL-3.0-or-later
// See output_file.h. The new content goes to a hidden file beside the target whose delete is
// pending from the start: should the process end before commit (Ctrl+C, a crash), the system
// removes it. At commit the delete is called off and the file renamed over the target through
// its own handle, so no name is looked up twice. A read-only target is refused, as the system
// refuses to open it for writing; its attributes (hidden, archive, …) pass to the new file.
#include "io/output_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "io/win32/system_text.h"

namespace velmora4 {
namespace {

constexpr int kTemporaryNameAttempts = 100;
constexpr const char* kCreateStep = "cannot create a file in its folder";

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

std::wstring folderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) {
    // "C:name" is in the drive's current folder; a bare name in the process's.
    return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L".";
  }
  return path.substr(0, slash == 0 || (slash == 2 && path[1] == L':') ? slash + 1 : slash);
}

std::wstring randomTemporaryName(const std::wstring& folder) {
  static thread_local std::minstd_rand random{std::random_device{}()};
  constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring name = folder;
  if (!name.empty() && name.back() != L'\\' && name.back() != L'/' && name.back() != L':') name += L'\\';
  name += L".v4-";
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters / sizeof kLetters[0] - 1)];
  return name;
}

bool setPendingDelete(HANDLE handle, bool pending) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = pending ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The full path the rename gives the file: a rename by handle takes no relative names.
std::wstring fullPath(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD used = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  full.resize(used);
  return full;
}

bool renameOver(HANDLE handle, const std::wstring& target) {
  const std::wstring full = fullPath(target);
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t);
  std::vector<unsigned char> block(bytes, 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
  std::copy(full.begin(), full.end(), rename->FileName);
  return ::SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(bytes)) != 0;
}

// Failures of resources, not of rights: writing in place would only spoil the file as well.
bool isResourceError(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == ERROR_TOO_MANY_OPEN_FILES ||
         error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_NOT_ENOUGH_QUOTA;
}

int descriptorOf(HANDLE handle) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

}  // namespace

OutputFile::OutputFile(std::string path, Mode mode, Targets targets) : path_(std::move(path)) {
  openTarget(mode, targets);
}

OutputFile::~OutputFile() {
  if (!committed_) discard();
}

void OutputFile::openTarget(Mode mode, Targets targets) {
  const std::wstring wide = win32::widePath(path_);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    refusal_ = "Is a directory";
    fail(ERROR_DIRECTORY);
    return;
  }
  // Refused as the system refuses it to most, also where it would let a user write anyway: a
  // read-only file stays as it is.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    fail(ERROR_ACCESS_DENIED);
    return;
  }
  // The target as it is: whether it may be written (a read-only file may not), and what it is
  // (a device such as NUL has no attributes but opens). A missing one is made only in place;
  // replaced, it is the temporary file that takes its name.
  HANDLE target = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD opened = target == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  const bool created = opened == ERROR_FILE_NOT_FOUND;
  if (target == INVALID_HANDLE_VALUE && !created) {
    fail(opened);
    return;
  }
  if (created && mode == Mode::InPlace) {
    target = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
      fail(::GetLastError());
      return;
    }
  }
  if (target == INVALID_HANDLE_VALUE) {
    openTemporaryBeside(wide, true);
    return;
  }
  if (::GetFileType(target) != FILE_TYPE_DISK) {
    // A device or a pipe: written as it is, as the shell's ">" would, unless only files will do.
    if (targets == Targets::RegularOnly) {
      refusal_ = ::GetFileType(target) == FILE_TYPE_PIPE ? "not a regular file but a pipe" : "not a regular file but a device";
      fail(ERROR_INVALID_PARAMETER);
      ::CloseHandle(target);
      return;
    }
    fd_ = descriptorOf(target);
    if (fd_ < 0) fail(ERROR_TOO_MANY_OPEN_FILES);
    return;
  }
  if (mode == Mode::InPlace) {
    fd_ = descriptorOf(target);
    if (fd_ < 0) fail(ERROR_TOO_MANY_OPEN_FILES);
    truncatePending_ = !created;
    return;
  }
  attributes_ = attributes == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (openTemporaryBeside(wide, false)) {
    ::CloseHandle(target);
    return;
  }
  if (isResourceError(error_)) {
    ::CloseHandle(target);
    return;
  }
  // A folder that takes no new files, but whose file may be written: written where it is.
  error_ = 0;
  errorStep_.clear();
  fd_ = descriptorOf(target);
  if (fd_ < 0) fail(ERROR_TOO_MANY_OPEN_FILES);
  inPlace_ = true;
  truncatePending_ = true;
}

bool OutputFile::openTemporaryBeside(const std::wstring& target, bool created) {
  if (created) attributes_ = FILE_ATTRIBUTE_NORMAL;
  HANDLE temporary = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_FILE_EXISTS;
  const std::wstring folder = folderOf(target);
  for (int attempt = 0; attempt < kTemporaryNameAttempts && error == ERROR_FILE_EXISTS; ++attempt) {
    temporary = ::CreateFileW(randomTemporaryName(folder).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    error = temporary == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  }
  if (temporary != INVALID_HANDLE_VALUE && !setPendingDelete(temporary, true)) {
    error = ::GetLastError();
    ::CloseHandle(temporary);
    temporary = INVALID_HANDLE_VALUE;
  }
  if (temporary == INVALID_HANDLE_VALUE) {
    fail(error, created ? "" : kCreateStep);
    return false;
  }
  fd_ = descriptorOf(temporary);
  if (fd_ < 0) {
    fail(ERROR_TOO_MANY_OPEN_FILES);
    return false;
  }
  temporary_ = true;
  return true;
}

void OutputFile::fail(unsigned long error, const std::string& step) {
  if (error_ != 0) return;
  error_ = error;
  errorStep_ = step;
}

void OutputFile::discard() {
  // A temporary file goes with its handle: its delete is pending.
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
}

void OutputFile::writeOut(const char* data, std::size_t size) {
  const HANDLE handle = handleOf(fd_);
  if (truncatePending_) {
    truncatePending_ = false;
    touched_ = true;
    FILE_END_OF_FILE_INFO end{};
    if (::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) == 0) fail(::GetLastError());
  }
  while (size > 0 && error_ == 0) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (::WriteFile(handle, data, chunk, &written, nullptr) == 0) {
      fail(::GetLastError());
      return;
    }
    if (written == 0) {
      fail(ERROR_WRITE_FAULT);  // no progress and no reason: never loop on it
      return;
    }
    data += written;
    size -= written;
    written_ += written;
  }
}

// The handle's position is where the last write ended, also when it appends.
std::string OutputFile::cutBackToWhole() {
  if (!wholeEnd_ || written_ == *wholeEnd_ || fd_ < 0) return {};
  const HANDLE handle = handleOf(fd_);
  if (::GetFileType(handle) != FILE_TYPE_DISK) return {};
  LARGE_INTEGER end{};
  if (::SetFilePointerEx(handle, LARGE_INTEGER{}, &end, FILE_CURRENT) == 0) return win32::systemMessage(::GetLastError());
  FILE_END_OF_FILE_INFO whole{};
  whole.EndOfFile.QuadPart = std::max<LONGLONG>(end.QuadPart - static_cast<LONGLONG>(written_ - *wholeEnd_), 0);
  if (::SetFileInformationByHandle(handle, FileEndOfFileInfo, &whole, sizeof whole) == 0) {
    return win32::systemMessage(::GetLastError());
  }
  written_ = *wholeEnd_;
  return {};
}

WriteResult OutputFile::commit() {
  committed_ = true;
  stream_.flush();
  buffer_.drain();
  if (fd_ >= 0 && error_ == 0 && truncatePending_) writeOut(nullptr, 0);  // an empty output
  if (fd_ >= 0 && error_ == 0 && temporary_) {
    const HANDLE handle = handleOf(fd_);
    FILE_BASIC_INFO basic{};
    // Some file systems tell a failed write only when the data reaches the disk.
    if (::FlushFileBuffers(handle) == 0) {
      fail(::GetLastError());
    } else if (!setPendingDelete(handle, false)) {
      fail(::GetLastError(), "cannot put the new file in place");
    } else if (!renameOver(handle, win32::widePath(path_))) {
      fail(::GetLastError(), "cannot put the new file in place");
      setPendingDelete(handle, true);
    } else if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0) {
      basic.FileAttributes = attributes_ & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
      (void)::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);  // best effort
    }
  }
  const std::string notCut = error_ != 0 ? cutBackToWhole() : std::string();
  if (fd_ >= 0 && ::_close(fd_) != 0) fail(ERROR_WRITE_FAULT);
  fd_ = -1;
  if (error_ != 0) {
    discard();
    const std::string reason = refusal_.empty() ? win32::systemMessage(error_) : refusal_;
    return {false, failureText(reason, notCut)};
  }
  return {true, {}};
}

}  // namespace velmora4
