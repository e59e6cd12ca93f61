/*
 * Builds the tray's status line and tooltip from an optional watch status: the folder label goes
 * into the status line and that into the tooltip, so a long folder name is already cut before the
 * tooltip's own limit applies.
 */
#include "integration/tray/tray_texts.h"

#include "text/utf8.h"

namespace korvane {

std::string cut_to_characters(std::string_view text, std::size_t limit) {
  std::size_t characters = 0;
  std::size_t cut_at = text.size();  // the byte offset after limit - 1 characters
  for (std::size_t pos = 0; pos < text.size();) {
    if (characters == limit - 1) cut_at = pos;
    pos += text::next_utf8(text, pos).length;
    ++characters;
  }
  // A text of exactly the limit is returned whole although cut_at was set; with limit 40, 41
  // characters become the first 39 and the ellipsis.
  if (characters <= limit) return std::string(text);
  std::string out(text.substr(0, cut_at));
  out += "\u2026";
  return out;
}

std::string tray_folder_label(std::string_view watch_dir) {
  const std::size_t separator = watch_dir.find_last_of("/\\");
  std::string_view label = separator == std::string_view::npos ? watch_dir : watch_dir.substr(separator + 1);
  // A path ending in a separator leaves nothing after it, so "/data/in/" is shown whole.
  if (label.empty()) label = watch_dir;
  return cut_to_characters(label, kTrayFolderLabelLimit);
}

std::string tray_status_text(const std::optional<TrayWatchStatus>& status) {
  if (!status) return "No folder is being watched";
  std::string line = status->paused ? "Paused:" : "Watching";
  line += ' ';
  line += tray_folder_label(status->watchDir);
  line += " \u00b7 ";
  line += status->processedCount == 1 ? "1 file converted"
                                      : std::to_string(status->processedCount) + " files converted";
  return line;
}

std::string tray_tooltip(const std::optional<TrayWatchStatus>& status) {
  if (!status) return "Korvane";
  return cut_to_characters("Korvane \u2014 " + tray_status_text(status), kTrayTooltipLimit);
}

}  // namespace korvane
