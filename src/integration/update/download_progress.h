#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvane {

// The cadence of "update-download-progress": an event for the first chunk, then whenever a
// step has arrived since the last one (a hundredth of the announced size, at least one byte;
// 256 KiB when no size was announced), and for the chunk that completes the announced size.
class DownloadProgress {
 public:
  // Counts a chunk; the event's payload when one is due.
  std::optional<std::string> on_chunk(std::uint64_t bytes, std::optional<std::uint64_t> total);

 private:
  std::uint64_t downloaded_ = 0;
  std::optional<std::uint64_t> last_;
};

// {"downloaded":N,"total":T or null}
std::string download_progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total);

}  // namespace korvane
