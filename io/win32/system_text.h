// SPDX-License-Identifier: GPL-3.0-or-later
// Windows speaks UTF-16 and numbers its errors; the program speaks UTF-8 and words. These turn
// one into the other at the system's edge.
#pragma once

#include <string>
#include <string_view>

namespace velmora4::win32 {

// A UTF-8 file name as the system takes it; bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::wstring widePath(std::string_view utf8);
[[nodiscard]] std::string utf8Of(std::wstring_view wide);
// What the system says of an error number (GetLastError, WSAGetLastError), without its full stop.
[[nodiscard]] std::string systemMessage(unsigned long error);
// The same for the calling thread's last error.
[[nodiscard]] std::string lastSystemMessage();

}  // namespace velmora4::win32
