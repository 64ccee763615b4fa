// The names of the exported files, made from the input file's path.
#pragma once

#include <string>
#include <string_view>

namespace velmora4 {

// The input path with its file name cut before the name's first "." (a leading "." belongs to
// the name), followed by `extension`: /data/pass.2016.kss -> /data/pass.csv,
// /data/logs.old/pass1.kss -> /data/logs.old/pass1.csv, /data/.p.kss -> /data/.p.csv,
// /data/pass -> /data/pass.csv. Folder names are never cut.
[[nodiscard]] std::string exportPathFor(std::string_view inputPath, std::string_view extension);

}  // namespace velmora4
