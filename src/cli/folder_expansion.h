#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace korvane::cli {

// Deepest folder level below a folder input that is still listed.
inline constexpr std::uint32_t kFolderDepthLimit = 64;

// Appends the pictures of a folder to `out`, in conversion order: entries sorted by their
// names as raw bytes, sub-folders (with `recursive`) expanded where they stand, down to
// kFolderDepthLimit levels. Links to folders are never entered; links to picture files are
// taken. Whatever cannot be read is left out silently.
void collect_folder_images(const std::filesystem::path& folder, bool recursive, std::uint32_t depth,
                           std::vector<std::filesystem::path>& out);

// A picture found in a folder input and the folder it sits in, relative to that input
// (empty directly in it).
struct FolderImage {
  std::filesystem::path path;
  std::filesystem::path relative_folder;
};

// The same listing, keeping each picture's place under the folder.
void collect_folder_images_placed(const std::filesystem::path& folder, bool recursive,
                                  std::vector<FolderImage>& out);

// Whether a file name carries one of the picture extensions (compared lower-cased).
bool has_picture_extension(const std::filesystem::path& name);

}  // namespace korvane::cli
