#include "platform/path_below.h"

#include <iterator>

namespace korvane::platform {

std::optional<std::filesystem::path::iterator> part_below_folder(const std::filesystem::path& path,
                                                                 const std::filesystem::path& folder) {
  auto inner = path.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part, ++inner) {
    // A trailing separator of the folder is an empty last part.
    if (part->empty() && std::next(part) == folder.end()) break;
    if (inner == path.end() || *inner != *part) return std::nullopt;
  }
  return inner;
}

}  // namespace korvane::platform
