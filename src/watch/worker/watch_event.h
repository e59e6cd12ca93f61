#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvane {

// The payload of "watch-event": one file converted, failed or skipped, or a pause (an error
// whose inputPath is the folder concerned). Paths are lossy text.
struct WatchEvent {
  enum class Kind : std::uint8_t { Success, Error, Skipped };

  Kind kind = Kind::Success;
  std::string inputPath;
  std::string outputPath;         // success
  std::uint64_t bytesSaved = 0;   // success
  std::string error;              // error
  std::string reason;             // skipped

  static WatchEvent success(std::string input, std::string output, std::uint64_t saved) {
    return {Kind::Success, std::move(input), std::move(output), saved, {}, {}};
  }
  static WatchEvent failure(std::string input, std::string error) {
    return {Kind::Error, std::move(input), {}, 0, std::move(error), {}};
  }
  static WatchEvent skipped(std::string input, std::string reason) {
    return {Kind::Skipped, std::move(input), {}, 0, {}, std::move(reason)};
  }

  bool operator==(const WatchEvent&) const = default;
};

// Compact JSON, `kind` first: {"kind":"success","inputPath":…,"outputPath":…,"bytesSaved":n},
// {"kind":"error","inputPath":…,"error":…}, {"kind":"skipped","inputPath":…,"reason":…}.
std::string watch_event_json(const WatchEvent& event);

// Where a worker sends its events (the application's "watch-event" and a tray refresh).
using WatchEventSink = std::function<void(const WatchEvent&)>;

inline constexpr const char* kUnconvertibleTypeReason = "This file type can't be converted.";
inline constexpr const char* kOutputExistsReason = "Not converted: a file with this name is already in the output folder.";
inline constexpr const char* kOutputUnreachableText =
    "The output folder can't be reached. It may be on a drive that is disconnected. Waiting files are converted once "
    "it is back.";
inline constexpr const char* kWatchedFolderUnreachableText =
    "The watched folder can't be opened. It may have been moved, renamed or disconnected.";

}  // namespace korvane
