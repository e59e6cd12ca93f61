#pragma once

#include <filesystem>
#include <vector>

namespace korvane {

// The folders the application keeps its own files in, which a page export must never write
// into: the settings folder (`config_root()/Korvane`: settings, presets, macros, the watch
// files), the application-data folder (`${XDG_DATA_HOME:-~/.local/share}/<identifier>`, the
// webview's data too) and "RaveloStudio/Korvane" under the config root. Worked out anew from
// the environment on every call; nothing is created. Empty when no home folder is known.
std::vector<std::filesystem::path> own_settings_folders();

}  // namespace korvane
