#pragma once

#include <filesystem>
#include <string_view>

namespace korvane {

// The atomic writer's temporary files: ".korvn-" + 32 lower-case hex digits + ".tmp".
inline constexpr std::string_view kTempOutputPrefix = ".korvn-";
inline constexpr std::string_view kTempOutputSuffix = ".tmp";

// The replacement temporary of a conversion to a chosen path that replaces a file:
// "<stem>.korvn-tmp-<pid>-<counter>", then "." and the extension when there is one.
inline constexpr std::string_view kReplacementTempMarker = ".korvn-tmp-";

// True for a final name of a temporary output: valid UTF-8 and either beginning with
// ".korvn-" and ending with ".tmp", or a replacement temporary (a process killed between
// its two renames leaves a complete picture under that name, which is still no input);
// false for a path without a final name.
bool is_temp_output_name(const std::filesystem::path& path);
bool is_temp_output_file_name(std::string_view name);

// Exactly the replacement temporary's form (any stem, decimal numbers, an extension
// without a dot).
bool is_replacement_temp_name(std::string_view name);

// Exactly the writer's form, 32 lower-case hexadecimal digits between prefix and suffix:
// with the replacement temporaries, the names the stale-file sweep may delete.
bool is_exact_temp_output_name(std::string_view name);

// jpeg, jfif, webp, tiff, avif, heic, heif, png, jpg, jpe, gif, bmp, ico, tif, in any
// letter case.
bool is_supported_image_extension(std::string_view extension);

// Whether the last component of a path has a picture extension (valid UTF-8, any letter
// case): jpeg, jfif, webp, tiff, avif, heic, heif, png, jpg, jpe, gif, bmp, ico, tif. A name
// that starts with "." and holds no other dot has no extension.
bool has_supported_image_extension(const std::filesystem::path& path);

// The text after the last "." of a file name; empty when there is none or the name starts
// with "." and holds no other dot.
std::string_view file_name_extension(std::string_view name);

}  // namespace korvane
