#include "storage/atomic_write.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/fs.h"

namespace korvane {
namespace {

constexpr int kRenameAttempts = 5;
constexpr std::chrono::milliseconds kRenamePauseStep{20};

// Shared by every caller and thread, so no two writes of this process share a name.
std::atomic<std::uint64_t> temporary_counter{0};

std::filesystem::path temporary_path(const std::filesystem::path& target) {
  std::string name = target.native();
  name += ".tmp-";
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(temporary_counter.fetch_add(1));
  return name;
}

}  // namespace

int write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  platform::FileCalls& calls = platform::file_calls();
  const std::filesystem::path temp = temporary_path(target);

  int raw_fd = -1;
  if (const int error = calls.open_truncating(temp.c_str(), 0666, raw_fd); error != 0) {
    calls.remove_file(temp.c_str());
    return error;
  }
  // Closed exactly once, here, whatever happened before: a second close could shut a
  // descriptor another thread has just been given.
  platform::UniqueFd file(raw_fd);
  int error = platform::write_all(file.get(), bytes);
  if (error == 0) error = calls.flush_to_disk(file.get());
  file.close();
  if (error != 0) {
    calls.remove_file(temp.c_str());
    return error;
  }

  for (int attempt = 1; attempt <= kRenameAttempts; ++attempt) {
    error = calls.rename_replace(temp.c_str(), target.c_str());
    if (error == 0) return 0;
    calls.sleep_for(kRenamePauseStep * attempt);
  }
  calls.remove_file(temp.c_str());
  return error;
}

}  // namespace korvane
