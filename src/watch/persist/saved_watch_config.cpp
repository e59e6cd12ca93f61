/*
 * Loads the saved configuration in stages: path, bounded file read, UTF-8 check, JSON. A failure
 * before the JSON stage gives NoSavedWatch, and one in it gives DamagedSavedWatch, so a caller can
 * tell a broken text from an absent one.
 */
#include "watch/persist/saved_watch_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "text/utf8.h"
#include "watch/persist/config_dir.h"
#include "watch/records/watch_config_json.h"

namespace korvane {
namespace {

constexpr off_t kLargestWatchFile = 1 << 20;

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. The type and size are then
  // taken from the descriptor, so they describe the very file that is read.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return std::nullopt;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestWatchFile) return std::nullopt;
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // A file that shrank after fstat ends the loop early, and the unfilled zero bytes are cut off
  // here.
  text.resize(done);
  return text;
}

}  // namespace

SavedWatchConfig read_saved_watch_config() {
  Result<std::filesystem::path> path = watch_config_path();
  if (!path.ok()) return NoSavedWatch{};
  std::optional<std::string> text = read_small_file(*path);
  if (!text || !text::is_valid_utf8(*text)) return NoSavedWatch{};
  json::ReadResult<WatchConfig> config = read_watch_config_json(*text);
  if (!config.ok()) return DamagedSavedWatch{config.error().text()};
  return std::move(config).value();
}

}  // namespace korvane
