// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/win32/system_text.h"

#include <windows.h>

namespace velmora4::win32 {

// The first call only measures, and the second converts into a string of exactly that size. A
// failed measure gives 0 and so an empty string.
std::wstring widePath(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

// The same two calls in reverse: measure the UTF-8 length, then convert into a string of that
// length.
std::string utf8Of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::string systemMessage(unsigned long error) {
  wchar_t* text = nullptr;
  // The system allocates the text in English (US) and it is freed with LocalFree. If it has no
  // text for the number, "error " followed by the number is used instead.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? utf8Of(std::wstring_view(text, length)) : "error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  // Trailing line breaks, full stops and spaces are stripped, so "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
                              message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

std::string lastSystemMessage() { return systemMessage(::GetLastError()); }

}  // namespace velmora4::win32
