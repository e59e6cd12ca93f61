#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// What the tray shows of the running watch.
struct TrayWatchStatus {
  std::string watchDir;
  bool paused = false;
  std::uint64_t processedCount = 0;
};

inline constexpr std::size_t kTrayFolderLabelLimit = 40;
inline constexpr std::size_t kTrayTooltipLimit = 120;

// The text cut to `limit` characters (Unicode scalar values): a longer one keeps its first
// limit - 1 characters followed by "…". Never splits a character.
std::string cut_to_characters(std::string_view text, std::size_t limit);

// The folder's name for the status line: the text after the last "/" or "\" (the whole text
// when that is empty), cut to 40 characters.
std::string tray_folder_label(std::string_view watch_dir);

// "No folder is being watched", or "Watching <label> · <n> files converted" ("Paused:" for a
// paused watch; "1 file converted" for one).
std::string tray_status_text(const std::optional<TrayWatchStatus>& status);

// "Korvane — <status line>" cut to 120 characters, or "Korvane" without a watch.
std::string tray_tooltip(const std::optional<TrayWatchStatus>& status);

}  // namespace korvane
