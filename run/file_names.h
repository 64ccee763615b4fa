// SPDX-License-Identifier: GPL-3.0-or-later
// Names for a run's files where the window lists them side by side: two stations' logs are
// often both called "st.kss", and a bare name then cannot tell them apart.
#pragma once

#include <string>
#include <vector>

namespace velmora4 {

// Each path's shortest trailing part (whole folder names, then the file name) that no other
// path of `paths` ends in, as it is written in the path: "stA/st.kss" beside "stB/st.kss", a
// unique name alone. Both '/' and '\\' part a path, so Windows paths read the same anywhere. A
// path that ends another one, or repeats it, is given whole.
[[nodiscard]] std::vector<std::string> distinctNames(const std::vector<std::string>& paths);

}  // namespace velmora4
