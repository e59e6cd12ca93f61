#include "platform/fs.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace korvane::platform {
namespace {

FileCalls& system_calls() {
  static FileCalls instance;
  return instance;
}

std::atomic<FileCalls*>& current_calls() {
  static std::atomic<FileCalls*> current{&system_calls()};
  return current;
}

int last_error() { return errno != 0 ? errno : EIO; }

}  // namespace

int FileCalls::create_exclusive(const char* path, mode_t mode, int& fd) {
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? last_error() : 0;
}

int FileCalls::open_append(const char* path, int& fd) {
  do {
    fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? last_error() : 0;
}

int FileCalls::open_truncating(const char* path, mode_t mode, int& fd) {
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? last_error() : 0;
}

int FileCalls::open_read(const char* path, int& fd) {
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? last_error() : 0;
}

int FileCalls::read_some(int fd, void* data, std::size_t size, std::size_t& got) {
  got = 0;
  ssize_t n;
  do {
    n = ::read(fd, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return last_error();
  got = static_cast<std::size_t>(n);
  return 0;
}

int FileCalls::write_some(int fd, const void* data, std::size_t size, std::size_t& written) {
  written = 0;
  const ssize_t n = ::write(fd, data, size);
  if (n < 0) return last_error();
  written = static_cast<std::size_t>(n);
  return 0;
}

int FileCalls::set_modification_time(int fd, const timespec& mtime) {
  const timespec times[2] = {{0, UTIME_OMIT}, mtime};
  return ::futimens(fd, times) == 0 ? 0 : last_error();
}

int FileCalls::flush_to_disk(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : last_error();
}

int FileCalls::close_fd(int fd) {
  // Linux releases the descriptor even when close reports EINTR: never retry.
  if (::close(fd) == 0) return 0;
  const int error = last_error();
  return error == EINTR ? 0 : error;
}

int FileCalls::rename_replace(const char* from, const char* to) {
  return ::rename(from, to) == 0 ? 0 : last_error();
}

int FileCalls::rename_no_replace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  int error = last_error();
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  // The file system does not know the flag: a hard link fails atomically when the name is
  // taken, then the temporary name goes.
  if (::link(from, to) == 0) {
    ::unlink(from);
    return 0;
  }
  error = last_error();
  if (error != EPERM && error != ENOTSUP && error != EMLINK) return error;
  // No hard links either: the best left is a check right before a plain rename.
  struct stat st;
  if (::lstat(to, &st) == 0) return EEXIST;
  return ::rename(from, to) == 0 ? 0 : last_error();
}

int FileCalls::remove_file(const char* path) { return ::unlink(path) == 0 ? 0 : last_error(); }

int FileCalls::random_bytes(void* data, std::size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t n = ::getrandom(out + filled, size - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    filled += static_cast<std::size_t>(n);
  }
  return 0;
}

timespec FileCalls::wall_clock_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

std::chrono::steady_clock::time_point FileCalls::monotonic_now() { return std::chrono::steady_clock::now(); }

void FileCalls::sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

FileCalls& file_calls() { return *current_calls().load(std::memory_order_acquire); }

int write_all(int fd, std::string_view bytes) {
  FileCalls& calls = file_calls();
  while (!bytes.empty()) {
    std::size_t written = 0;
    const int error = calls.write_some(fd, bytes.data(), bytes.size(), written);
    if (error == EINTR) continue;
    if (error != 0) return error;
    if (written == 0) return EIO;
    bytes.remove_prefix(written);
  }
  return 0;
}

ScopedFileCalls::ScopedFileCalls(FileCalls& calls)
    : previous_(current_calls().exchange(&calls, std::memory_order_acq_rel)) {}

ScopedFileCalls::~ScopedFileCalls() { current_calls().store(previous_, std::memory_order_release); }

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) file_calls().close_fd(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) file_calls().close_fd(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  fd_ = -1;
  return file_calls().close_fd(fd);
}

}  // namespace korvane::platform
