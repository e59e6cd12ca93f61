#pragma once

#include <time.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvane {

inline constexpr std::chrono::seconds kSweepInterval{600};
inline constexpr std::chrono::seconds kStaleTempAge{3600};
inline constexpr std::size_t kMaxSweepEntries = 4096;

// When each output folder was last swept for stale temporary files, by the identity key of
// a path inside it. Process-wide; one mutex, never held during file-system work.
class SweepRegistry {
 public:
  static SweepRegistry& instance();

  // True when the folder is due (never swept, or 600 seconds or more ago): then `now` is
  // recorded for it, after emptying the map when it holds more than 4096 entries.
  bool claim_sweep(const std::string& folder_key, std::chrono::steady_clock::time_point now);
  std::size_t size();
  void clear();

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> last_sweep_;
};

// Deletes the writer's temporary files in the folder (exactly ".korvn-" + 32 lower-case hex
// digits + ".tmp", and the replacement temporaries "<stem>.korvn-tmp-<pid>-<n>.<ext>";
// regular files, not links) whose last change, the later of their
// modification and status-change times, is an hour old or more at `now`. Every failure
// only skips that part. Logs and answers the number deleted.
std::size_t sweep_stale_temp_outputs(const std::filesystem::path& folder, const timespec& now);

}  // namespace korvane
