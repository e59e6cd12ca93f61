#pragma once

#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstddef>
#include <string_view>

namespace korvane::platform {

// The system calls of the atomic file writers, behind one interface so tests can make any
// of them fail. Every call answers 0 on success or the errno value of the failure.
class FileCalls {
 public:
  virtual ~FileCalls() = default;

  // Creates a new file that must not exist yet (O_CREAT | O_EXCL), opened write-only,
  // close-on-exec, with the given mode less the umask; stores the descriptor.
  virtual int create_exclusive(const char* path, mode_t mode, int& fd);
  // Opens an existing file for appending only (O_WRONLY | O_APPEND, never creating it),
  // close-on-exec; stores the descriptor.
  virtual int open_append(const char* path, int& fd);
  // Opens an existing file read-only, close-on-exec; stores the descriptor.
  virtual int open_read(const char* path, int& fd);
  // One read(2); stores how many bytes came in (0 at the end of the file).
  virtual int read_some(int fd, void* data, std::size_t size, std::size_t& got);
  // Opens a file write-only, close-on-exec, creating it (mode less the umask) or emptying
  // it when it exists; stores the descriptor.
  virtual int open_truncating(const char* path, mode_t mode, int& fd);
  // One write(2); stores how many bytes went out.
  virtual int write_some(int fd, const void* data, std::size_t size, std::size_t& written);
  // Sets the modification time through the descriptor; the access time is left alone.
  virtual int set_modification_time(int fd, const timespec& mtime);
  // Flushes the file's data and metadata to stable storage (retried while interrupted).
  virtual int flush_to_disk(int fd);
  // Closes the descriptor. It is gone afterwards whatever the answer.
  virtual int close_fd(int fd);
  // Renames, replacing whatever file is at `to`.
  virtual int rename_replace(const char* from, const char* to);
  // Renames only when nothing is at `to` (EEXIST otherwise), atomically where the file
  // system allows it.
  virtual int rename_no_replace(const char* from, const char* to);
  virtual int remove_file(const char* path);
  // Fills the buffer from the system's entropy source.
  virtual int random_bytes(void* data, std::size_t size);
  // Wall-clock time (stale-file ages) and monotonic time (sweep intervals).
  virtual timespec wall_clock_now();
  virtual std::chrono::steady_clock::time_point monotonic_now();
  // Waits between rename attempts.
  virtual void sleep_for(std::chrono::milliseconds duration);
};

// The calls in use: the system's, unless a test installed its own.
FileCalls& file_calls();

// Writes every byte through file_calls().write_some, again after an interruption. Answers 0,
// or the errno of the failed write (EIO when a write accepted no byte at all, which would
// otherwise loop forever).
int write_all(int fd, std::string_view bytes);

// Installs other calls for as long as the guard lives (tests only; not thread-safe against
// writes running at the moment of installing or removing).
class ScopedFileCalls {
 public:
  explicit ScopedFileCalls(FileCalls& calls);
  ~ScopedFileCalls();
  ScopedFileCalls(const ScopedFileCalls&) = delete;
  ScopedFileCalls& operator=(const ScopedFileCalls&) = delete;

 private:
  FileCalls* previous_;
};

// Owns one open descriptor and closes it exactly once: explicitly through close(), which
// reports the error, or when it goes away.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and answers 0 or the errno of close; the descriptor is gone either way.
  int close();
  // Gives the descriptor up to a new owner without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace korvane::platform
