#pragma once

#include <filesystem>

#include "converter/output/file_kinds.h"

namespace korvane {

class Application;

// Lets the page show one picture file through an asset URL: a file with a supported
// extension is added to the application's asset scope; a failure is logged at warn level
// ("Couldn't allow preview of {}: {}") and otherwise ignored. Other files are passed over
// silently. Any thread.
void allow_file_preview(Application& app, const std::filesystem::path& path);

}  // namespace korvane
