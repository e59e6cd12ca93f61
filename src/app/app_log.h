#pragma once

#include <filesystem>

namespace korvane {

// The desktop application's log: standard output and the file "korvane" in the log folder
// (`${XDG_STATE_HOME:-~/.local/state}/Korvane`), info level and above. Without a usable log
// folder the file is left out.
void install_application_log();

// The log file install_application_log() writes; empty when no log folder is known.
std::filesystem::path application_log_file();

}  // namespace korvane
