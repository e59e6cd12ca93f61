/*
 * Finds the files a watch should convert. A scan walks the watched folder, settles pauses and
 * re-arming, trims the ledger and passes each file to the filter, which works from a path alone
 * and drops temporary files, own outputs, unsuitable types and files the ledger already knows.
 * What remains is either written to the ledger as a baseline or added to the pending files.
 * Whether the walk was complete matters, because a partial list must not remove ledger entries.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "converter/output/file_kinds.h"
#include "converter/paths/key_text.h"
#include "converter/paths/path_normalize.h"
#include "converter/paths/path_parts.h"
#include "converter/paths/relative_path_key.h"
#include "converter/pipeline/path_compare.h"
#include "text/utf8.h"
#include "watch/worker/watch_worker.h"

namespace korvane {
namespace {

// Picture types we cannot read but report, so the user learns why nothing came out.
constexpr std::array<std::string_view, 18> kUnconvertibleExtensions = {
    "svg", "psd", "jxl", "jp2", "j2k", "dng", "cr2", "cr3", "nef",
    "arw", "orf", "rw2", "raf", "raw", "eps", "ai",  "xcf", "tga"};

// The watched folder is level 0. A folder at level 64 is still listed, but its sub-folders are not
// entered.
constexpr int kMaxScanDepth = 64;

bool is_unconvertible_type(const std::filesystem::path& path) {
  const std::optional<std::string_view> extension = path_extension(path);
  // Names are raw bytes, so an extension that isn't valid UTF-8 is ruled out before it is
  // lowercased.
  if (!extension || extension->empty() || !text::is_valid_utf8(*extension)) return false;
  const std::string lower = lowercase_key_text(*extension);
  for (const std::string_view known : kUnconvertibleExtensions) {
    if (lower == known) return true;
  }
  return false;
}

struct WalkResult {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> folders;
  bool complete = true;
};

bool walk_watched_folder(WatchWorker& worker, const std::filesystem::path& folder, int level, WalkResult& walk) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    walk.complete = false;
    // Only the watched folder itself makes the walk fail. A sub-folder that can't be opened just
    // marks the result incomplete.
    return level != 0;
  }
  const bool descend = worker.config.recursive && level < kMaxScanDepth;
  for (;;) {
    if (worker.stopping()) break;
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) walk.complete = false;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::filesystem::path path = folder / std::string(name);
    unsigned char type = entry->d_type;
    // Some file systems don't give the type in the entry, so it is looked up without following
    // links, which keeps linked folders from being entered.
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        walk.complete = false;
        continue;
      }
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      if (!descend) continue;
      // Finished outputs must not come back as inputs, so the output folder is left out whole.
      if (worker.output_inside && normalize_path_lenient(path) == worker.normalized_output_dir) continue;
      walk_watched_folder(worker, path, level + 1, walk);
      walk.folders.push_back(path);
    } else if (type == DT_REG) {
      walk.files.push_back(path);
    } else {
      struct stat st {};
      // Links end up here and count when they lead to a regular file. Linked folders are not
      // walked, which also rules out endless loops through links.
      if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) walk.files.push_back(path);
    }
  }
  ::closedir(dir);
  return true;
}

}  // namespace

bool scan_watched_folder(WatchWorker& worker, bool baseline, bool prune, MonoTime now) {
  WalkResult walk;
  if (!walk_watched_folder(worker, worker.watch_dir, 0, walk)) {
    // Set only if there is a function to re-arm with; the next scan that opens the folder then
    // calls it.
    worker.rearm_needed = static_cast<bool>(worker.rearm);
    // An existing pause is kept, so the problem is reported once and not on every failed scan.
    if (worker.pause == WatchPause::None) {
      worker.pause = WatchPause::FolderUnreachable;
      worker.status->set_paused_reason(kWatchedFolderUnreachableText);
      report_watch_problem(worker, text::utf8_lossy(worker.watch_dir.native()), kWatchedFolderUnreachableText);
    }
    return false;
  }
  if (worker.pause == WatchPause::FolderUnreachable) {
    worker.pause = WatchPause::None;
    worker.status->set_paused_reason(std::nullopt);
    // The folder that came back may lie behind a different link target, so it is resolved again.
    worker.resolved_watch_dir = resolve_watch_folder(worker.watch_dir);
  }
  // A stop cuts the walk short but leaves `complete` true, so it has to end here, before the short
  // lists replace the known folders or prune the ledger.
  if (worker.stopping()) return true;
  // If re-arming fails the flag stays set and the next scan tries again.
  if (worker.rearm_needed && worker.rearm && worker.rearm()) worker.rearm_needed = false;
  worker.known_folders.clear();
  for (const std::filesystem::path& folder : walk.folders) worker.known_folders.insert(component_key(folder));
  // Files missed by a partial walk would look deleted and lose their entries. An empty listing
  // leaves the ledger alone too.
  if (prune && walk.complete && !walk.files.empty()) {
    std::unordered_set<std::string> keys;
    for (const std::filesystem::path& file : walk.files) keys.insert(relative_path_key(worker.watch_dir, file));
    prune_ledger(worker.ledger, keys);
  }
  for (const std::filesystem::path& file : walk.files) {
    if (worker.stopping()) break;
    watch_file_filter(worker, file, baseline, now);
  }
  return true;
}

// Called for every scanned file, but it doesn't rely on the walk's checks: folders, vanished files
// and paths outside a non-recursive watch are all handled here.
void watch_file_filter(WatchWorker& worker, const std::filesystem::path& path, bool baseline, MonoTime now) {
  const std::optional<std::string_view> name = path_file_name(path);
  if (name && name->find(kReplacementTempMarker) != std::string_view::npos) return;
  if (is_temp_output_name(path)) return;

  if (!worker.config.recursive) {
    const std::optional<std::filesystem::path> parent = path_parent(path);
    if (!parent) return;
    // The same folder can be spelled in several ways, so the plain text is compared first and the
    // normalized path last.
    const bool in_folder = parent->native() == worker.watch_dir.native() ||
                           component_key(*parent) == component_key(worker.watch_dir) ||
                           normalize_path_lenient(*parent) == worker.normalized_watch_dir;
    if (!in_folder) return;
  } else if (!worker.own_outputs.empty() || worker.output_inside) {
    const std::string text = normalize_path_lenient(path);
    // Covers outputs that lie in the watched tree but outside an output folder nested in it.
    if (worker.own_outputs.contains(text)) return;
    if (worker.output_inside &&
        (text == worker.normalized_output_dir || normalized_text_is_inside(text, worker.normalized_output_dir))) {
      return;
    }
  }

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a name that is gone means the file is gone; any other failure (no memory, an
    // I/O error) leaves the ledger alone and the next scan looks again.
    if (errno == ENOENT || errno == ENOTDIR) {
      // Forgetting both the settling state and the ledger entry means a file that returns under
      // this name counts as new, even with the same size and time.
      worker.settling.erase(component_key(path));
      remove_ledger_entry(worker.ledger, relative_path_key(worker.watch_dir, path));
    }
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    if (!worker.config.recursive) return;
    if (worker.known_folders.empty() || !worker.known_folders.contains(component_key(path))) {
      // A folder not seen by the last scan may already hold files that no event announced, so a
      // scan is requested to find them.
      worker.rescan_forced = true;
    }
    return;
  }
  if (!S_ISREG(st.st_mode)) return;
  if (!has_supported_image_extension(path) && !is_unconvertible_type(path)) return;

  const FileSignature signature = signature_from_stat(st);
  const std::string key = relative_path_key(worker.watch_dir, path);
  // Size and time must both match for the file to count as dealt with; a change in either one lets
  // it through.
  if (const LedgerEntry* entry = worker.ledger.find(key);
      entry != nullptr && entry->size == signature.size && entry->mtime == signature.mtime) {
    return;
  }
  if (baseline) {
    // A baseline marks files that are already there as known without converting them. They are
    // taken up only once they change.
    record_ledger_entry(worker.ledger, key, signature.size, signature.mtime, std::nullopt);
  } else {
    add_pending_file(worker, path, now);
  }
}

}  // namespace korvane
