/*
 * Lists the pictures of a folder in a repeatable order for conversion. A depth-first walk reads
 * one folder at a time, sorts its entries, and appends accepted files, or the contents of a
 * sub-folder, at the spot where the name sorts. Both public listings run this same walk; one of
 * them then keeps the paths alone. Read errors shorten the list and are not reported.
 */
#include "cli/folder_expansion.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <system_error>

#include "converter/output/file_kinds.h"
#include "converter/paths/path_parts.h"
#include "text/utf8.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 14> kPictureExtensions = {
    "png", "jpg", "jpe", "gif", "bmp", "ico", "tif", "jpeg", "jfif", "webp", "tiff", "avif", "heic", "heif"};

struct ListedEntry {
  std::string name;
  fs::directory_entry entry;
};

std::vector<ListedEntry> sorted_entries(const fs::path& folder) {
  std::vector<ListedEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // An error on opening or advancing ends the loop, and the entries gathered so far are still
  // sorted and returned.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    entries.push_back({it->path().filename().native(), *it});
  }
  // Raw byte order: upper case before lower case, a name before its longer continuations.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
  return entries;
}

void walk(const fs::path& folder, const fs::path& relative, bool recursive, std::uint32_t depth,
          std::vector<FolderImage>& out) {
  for (const ListedEntry& listed : sorted_entries(folder)) {
    std::error_code ec;
    // This status does not follow links, so a link to a folder skips the recursion, which keeps
    // link cycles out. The regular-file test below does follow links and rejects such a link even
    // when it is named like a picture.
    const fs::file_status own = listed.entry.symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(own)) {
      // The input folder is depth 0 here, so a folder at depth 63 still opens its children at 64,
      // but those open none.
      if (recursive && depth < kFolderDepthLimit) {
        walk(listed.entry.path(), relative / listed.name, recursive, depth + 1, out);
      }
      continue;
    }
    // A conversion's temporary files (a replacement left by a kill is a whole picture) are
    // no inputs.
    if (!has_picture_extension(listed.name) || is_temp_output_file_name(listed.name)) continue;
    const fs::file_status followed = listed.entry.status(ec);
    if (ec || !fs::is_regular_file(followed)) continue;
    out.push_back({listed.entry.path(), relative});
  }
}

}  // namespace

bool has_picture_extension(const fs::path& name) {
  const auto extension = split_file_name(name.native()).extension;
  if (!extension || !text::is_valid_utf8(*extension)) return false;
  std::string lower(*extension);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::find(kPictureExtensions.begin(), kPictureExtensions.end(), lower) != kPictureExtensions.end();
}

void collect_folder_images(const fs::path& folder, bool recursive, std::uint32_t depth, std::vector<fs::path>& out) {
  std::vector<FolderImage> placed;
  walk(folder, {}, recursive, depth, placed);
  for (FolderImage& image : placed) out.push_back(std::move(image.path));
}

void collect_folder_images_placed(const fs::path& folder, bool recursive, std::vector<FolderImage>& out) {
  walk(folder, {}, recursive, 0, out);
}

}  // namespace korvane::cli
