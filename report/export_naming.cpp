// Cutting only within the file name keeps an export beside its input whatever the folders
// are called.
#include "report/export_naming.h"

namespace velmora4 {

std::string exportPathFor(std::string_view inputPath, std::string_view extension) {
#ifdef _WIN32
  const std::size_t slash = inputPath.find_last_of("/\\");
#else
  const std::size_t slash = inputPath.find_last_of('/');
#endif
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t searchFrom = nameStart;
  while (searchFrom < inputPath.size() && inputPath[searchFrom] == '.') ++searchFrom;
  const std::size_t dot = inputPath.find('.', searchFrom);
  std::string out(inputPath.substr(0, dot));
  out.append(extension);
  return out;
}

}  // namespace velmora4
