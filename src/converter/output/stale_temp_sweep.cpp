#include "converter/output/stale_temp_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "converter/errors/app_error.h"
#include "converter/output/file_kinds.h"
#include "platform/log.h"

namespace korvane {
namespace {

bool later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Whether t lies at least `age` before now (false for a t in the future).
bool at_least_older(const timespec& now, const timespec& t, std::chrono::seconds age) {
  if (later(t, now)) return false;
  const long long seconds = age.count();
  if (t.tv_sec < now.tv_sec - seconds - 1) return true;  // also keeps the subtraction below small
  const long long ds = static_cast<long long>(now.tv_sec) - t.tv_sec;
  return ds * 1000000000LL + (now.tv_nsec - t.tv_nsec) >= seconds * 1000000000LL;
}

}  // namespace

SweepRegistry& SweepRegistry::instance() {
  static SweepRegistry registry;
  return registry;
}

bool SweepRegistry::claim_sweep(const std::string& folder_key, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto found = last_sweep_.find(folder_key);
  if (found != last_sweep_.end() && now - found->second < kSweepInterval) return false;
  if (last_sweep_.size() > kMaxSweepEntries) last_sweep_.clear();
  last_sweep_[folder_key] = now;
  return true;
}

std::size_t SweepRegistry::size() {
  std::lock_guard lock(mutex_);
  return last_sweep_.size();
}

void SweepRegistry::clear() {
  std::lock_guard lock(mutex_);
  last_sweep_.clear();
}

std::size_t sweep_stale_temp_outputs(const std::filesystem::path& folder, const timespec& now) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  const int dir_fd = ::dirfd(dir);
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!is_exact_temp_output_name(name) && !is_replacement_temp_name(name)) continue;
    struct stat st;
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // The writer gives a live temporary file the source's modification time before it is
    // renamed; its status-change time still shows that it is in use.
    const timespec last_change = later(st.st_ctim, st.st_mtim) ? st.st_ctim : st.st_mtim;
    if (!at_least_older(now, last_change, kStaleTempAge)) continue;
    if (::unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  if (removed > 0) {
    log::logger("korvane_lib::converter::paths")
        ->info("Removed {} stale temporary file(s) from {}", removed, path_plain_text(folder.native()));
  }
  return removed;
}

}  // namespace korvane
