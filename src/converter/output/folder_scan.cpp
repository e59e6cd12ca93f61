/*
 * Collects picture paths from a folder tree through open directory descriptors. Each level first
 * reads its whole listing into two name lists, then sorts and appends the pictures, and only then
 * descends into the sub-folders, which gives a repeatable order. One accumulator is shared by the
 * whole walk, so the picture limit applies to the tree and not to each folder. Below the starting
 * folder, failures to open or list are passed over; exceeding the limit ends the walk.
 */
#include "converter/output/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "converter/output/file_kinds.h"
#include "converter/output/natural_order.h"

namespace korvane {
namespace {

// The names of one folder, kept in one character buffer: no allocation per entry.
struct NameList {
  std::string chars;
  // Offsets rather than pointers, because the buffer may move while names are added. For the same
  // reason a view from at() holds only until the next add.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;  // offset, length

  void add(std::string_view name) {
    spans.emplace_back(static_cast<std::uint32_t>(chars.size()), static_cast<std::uint32_t>(name.size()));
    chars.append(name);
  }
  std::string_view at(std::size_t i) const { return {chars.data() + spans[i].first, spans[i].second}; }
  void sort_natural() {
    // Only the spans are reordered; the characters stay where they are.
    std::sort(spans.begin(), spans.end(), [this](const auto& x, const auto& y) {
      return natural_less({chars.data() + x.first, x.second}, {chars.data() + y.first, y.second});
    });
  }
  std::size_t size() const { return spans.size(); }
};

enum class EntryKind { Skip, Folder, File };

EntryKind classify(int dir_fd, const dirent* entry) {
  switch (entry->d_type) {
    case DT_DIR: return EntryKind::Folder;
    case DT_REG: return EntryKind::File;
    // Some file systems do not report a type in the listing, so these entries are asked for
    // individually.
    case DT_UNKNOWN: break;
    default: return EntryKind::Skip;  // links, devices, pipes, sockets
  }
  struct stat st;
  // The link itself is examined, not its target, so links are skipped here just as above. An entry
  // that has vanished meanwhile is skipped too.
  if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Skip;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  return EntryKind::Skip;
}

std::string join(const std::string& folder, std::string_view name) {
  std::string out;
  const bool needs_separator = !folder.empty() && folder.back() != '/';
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (needs_separator) out.push_back('/');
  out.append(name);
  return out;
}

AppError too_many_images() {
  return error_from_format_args("This folder holds more than {} images. Choose a smaller folder.",
                                kMaxScannedImages);
}

AppError cannot_read_folder(const std::string& folder, int error) {
  return io_error_context(IoError::from_errno(error), fmt::format("Cannot read folder {}", path_plain_text(folder)));
}

class Walker {
 public:
  Walker(bool recursive, ScanAccumulator& acc) : recursive_(recursive), acc_(acc) {}

  // Walks one open folder (dir_fd is owned and closed here).
  Status walk(int dir_fd, const std::string& folder, std::uint32_t depth, bool top) {
    NameList pictures;
    NameList folders;
    // closedir also closes the descriptor given to fdopendir, but dir_fd is still needed to open
    // the sub-folders. The listing therefore gets a duplicate.
    const int list_fd = ::dup(dir_fd);
    DIR* dir = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr;
    if (dir == nullptr) {
      // Saved first, since the close calls may overwrite errno.
      const int error = errno;
      if (list_fd >= 0) ::close(list_fd);
      ::close(dir_fd);
      if (top) return cannot_read_folder(folder, error);
      return {};  // a sub-folder that cannot be listed is passed over silently
    }
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;  // the end, or an unreadable rest of the listing
      const std::string_view name(entry->d_name);
      if (name.empty() || name.front() == '.') continue;  // hidden, and "." and ".."
      switch (classify(dir_fd, entry)) {
        case EntryKind::Folder:
          folders.add(name);
          break;
        case EntryKind::File:
          // Tested before the extension, so a replacement temporary ending in ".png" is not taken
          // for a picture and a ".tmp" one is not counted as unsupported.
          if (is_temp_output_file_name(name)) break;
          if (is_supported_image_extension(file_name_extension(name))) {
            pictures.add(name);
          } else {
            ++acc_.unsupported;
          }
          break;
        case EntryKind::Skip:
          break;
      }
    }
    ::closedir(dir);

    pictures.sort_natural();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      // Checked before adding: exactly 100000 pictures succeed and the next one fails. Paths
      // gathered so far stay in the accumulator.
      if (acc_.files.size() >= kMaxScannedImages) {
        ::close(dir_fd);
        return too_many_images();
      }
      acc_.files.emplace_back(join(folder, pictures.at(i)));
    }

    Status status;
    // The starting folder has depth 0, so pictures at depth 64 are still listed but nothing below
    // them is.
    if (recursive_ && depth < kMaxScanDepth) {
      folders.sort_natural();
      for (std::size_t i = 0; i < folders.size() && status.ok(); ++i) {
        // openat needs a terminated string, and the names in the shared buffer have no
        // terminators.
        const std::string name(folders.at(i));
        // Never follow a link that replaced the folder since it was listed.
        const int child = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        // The child descriptor passes to the callee, which closes it. This level's own stays open
        // meanwhile, so a deep walk holds one descriptor per level.
        status = walk(child, join(folder, name), depth + 1, false);
      }
    }
    ::close(dir_fd);
    return status;
  }

 private:
  bool recursive_;
  ScanAccumulator& acc_;
};

}  // namespace

Status scan_folder_images(const std::filesystem::path& folder, bool recursive, std::uint32_t depth,
                          ScanAccumulator& accumulator) {
  const std::string& native = folder.native();
  // Without O_NOFOLLOW, unlike the sub-folders: a link named as the starting folder is followed.
  const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // A nonzero starting depth marks a sub-folder, which gets the same silent treatment as inside
    // the walk.
    if (depth > 0) return {};
    return cannot_read_folder(native, error);
  }
  Walker walker(recursive, accumulator);
  return walker.walk(fd, native, depth, depth == 0);
}

}  // namespace korvane
