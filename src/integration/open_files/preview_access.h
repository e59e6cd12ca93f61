#pragma once

#include <filesystem>

namespace korvane {

class Application;

// Whether the last component of a path has a picture extension (valid UTF-8, any letter
// case): jpeg, jfif, webp, tiff, avif, heic, heif, png, jpg, jpe, gif, bmp, ico, tif. A name
// that starts with "." and holds no other dot has no extension.
bool has_supported_image_extension(const std::filesystem::path& path);

// Lets the page show one picture file through an asset URL: a file with a supported
// extension is added to the application's asset scope; a failure is logged at warn level
// ("Couldn't allow preview of {}: {}") and otherwise ignored. Other files are passed over
// silently. Any thread.
void allow_file_preview(Application& app, const std::filesystem::path& path);

}  // namespace korvane
