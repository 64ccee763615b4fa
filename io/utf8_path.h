// SPDX-License-Identifier: GPL-3.0-or-later
// File names are UTF-8 throughout the program; std::filesystem takes a narrow string in the
// system's code page on Windows, so names cross into and out of it as UTF-8 explicitly.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora4 {

[[nodiscard]] inline std::filesystem::path utf8Path(std::string_view utf8) {
  return std::u8string(utf8.begin(), utf8.end());
}

[[nodiscard]] inline std::string utf8Name(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return {name.begin(), name.end()};
}

}  // namespace velmora4
