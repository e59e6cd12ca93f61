#pragma once

#include <cstdint>
#include <filesystem>

namespace korvane {

// What the file-system watcher tells the watch worker. `Rearm` is sent after a `Rescan`
// when the watched folder itself went away (deleted, moved or unmounted): the watcher has
// dropped every watch and the worker must start a new one once the folder is back.
struct WatcherMessage {
  enum class Kind : std::uint8_t { Changed, Removed, Rescan, Rearm };

  Kind kind = Kind::Rescan;
  std::filesystem::path path;  // Changed and Removed only

  static WatcherMessage changed(std::filesystem::path p) { return {Kind::Changed, std::move(p)}; }
  static WatcherMessage removed(std::filesystem::path p) { return {Kind::Removed, std::move(p)}; }
  static WatcherMessage rescan() { return {Kind::Rescan, {}}; }
  static WatcherMessage rearm() { return {Kind::Rearm, {}}; }

  bool operator==(const WatcherMessage&) const = default;
};

}  // namespace korvane
