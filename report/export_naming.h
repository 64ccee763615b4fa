// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the exported files, made from the input file's path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora4 {

// The input path with its file name cut before the name's first "." (a leading "." belongs to
// the name), followed by `extension`: /data/pass.2016.kss -> /data/pass.csv,
// /data/logs.old/pass1.kss -> /data/logs.old/pass1.csv, /data/.p.kss -> /data/.p.csv,
// /data/pass -> /data/pass.csv. Folder names are never cut.
[[nodiscard]] std::string exportPathFor(std::string_view inputPath, std::string_view extension);

// What follows the name of an export of the frames between two UTC instants (milliseconds), to
// the second: "_12.06.30-12.09.10", or "_04.02.2016_23.59.50-05.02.2016_00.00.10" when they lie
// on different days. Points, not colons, which some file systems refuse.
[[nodiscard]] std::string timeSpanSuffix(std::int64_t earliestMs, std::int64_t latestMs);

}  // namespace velmora4
