// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes as a settings file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/window/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const velmora4::Settings s = velmora4::parseSettings(text, {"/default/", std::nullopt});
  // A path the reader gives is the default or a value from the file, with its closing "/".
  if (s.imagePath != "/default/" && !s.imagePath.empty() && s.imagePath.back() != '/') std::abort();
  if (s.imagePath.size() > size + 10) std::abort();
  return 0;
}
