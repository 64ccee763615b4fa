// SPDX-License-Identifier: GPL-3.0-or-later
// A settings or limits file read through a handle that lets other programs go on writing and
// even deleting it, as an editor that has it open does.
#include "io/text_file.h"

#include <windows.h>

#include <algorithm>

#include "io/win32/system_text.h"

namespace velmora4 {

TextFileStart readTextFileStart(const std::string& path, std::size_t limit) {
  TextFileStart file;
  const DWORD attributes = ::GetFileAttributesW(win32::widePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    file.error = "Is a directory";  // as the POSIX build words it
    return file;
  }
  const HANDLE handle =
      ::CreateFileW(win32::widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A folder does not open as a file: it is no file, not an empty one.
    file.error = win32::lastSystemMessage();
    return file;
  }
  file.opened = true;
  // A pipe ends only when its writer is done: an empty read there is a writer's empty write
  // (or a message of none), and more may follow however slowly it comes.
  const bool pipe = ::GetFileType(handle) == FILE_TYPE_PIPE;
  file.text.resize(limit + 1);  // one byte more tells a longer file
  std::size_t size = 0;
  while (size < file.text.size()) {
    DWORD n = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(file.text.size() - size, 1u << 20));
    if (::ReadFile(handle, file.text.data() + size, wanted, &n, nullptr) == 0) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE) break;  // a pipe's writer is done
      if (error == ERROR_MORE_DATA) {         // a message longer than asked for: the rest follows
        size += n;
        continue;
      }
      file.opened = false;
      file.error = win32::lastSystemMessage();
      file.text.clear();
      ::CloseHandle(handle);
      return file;
    }
    if (n == 0 && !pipe) break;
    size += n;
  }
  ::CloseHandle(handle);
  file.cut = size > limit;
  file.text.resize(file.cut ? limit : size);
  return file;
}

}  // namespace velmora4
