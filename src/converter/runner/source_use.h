#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvane {

// How many jobs of each source are still to finish, and whether all that finished were
// converted and confirmed. Decides which job, if any, moves a source to the Trash: the last
// one of that source, and only when every one of them succeeded.
class SourceUseMap {
 public:
  // Enters one input path (an input listed twice counts twice).
  void add_use(const std::filesystem::path& path);
  // One job of the source has finished with `ok`; true when the caller must now move the
  // source to the Trash. False for a path that was never entered.
  bool release(const std::filesystem::path& path, bool ok);

 private:
  struct Use {
    std::uint64_t remaining = 0;
    bool all_succeeded = true;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Use> uses_;
};

// False at once when the run does not move sources to the Trash.
bool release_source_use(bool trash, SourceUseMap& map, const std::filesystem::path& path, bool ok);

}  // namespace korvane
