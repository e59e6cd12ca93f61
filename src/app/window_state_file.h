#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace korvane {

// The geometry of a window in logical pixels, as .window-state.json keeps it: the size and
// position of the window when not maximised, and whether it is maximised.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool operator==(const WindowGeometry&) const = default;
};

inline constexpr const char* kWindowStateFileName = ".window-state.json";

// The saved geometry by window label. A missing, unreadable or damaged file, and entries
// that are not whole geometries with a positive size, give nothing.
std::map<std::string, WindowGeometry> read_window_states(const std::filesystem::path& file);

// Writes the file atomically (write_file_atomically); the error text on failure.
std::optional<std::string> write_window_states(const std::filesystem::path& file,
                                               const std::map<std::string, WindowGeometry>& states);

}  // namespace korvane
