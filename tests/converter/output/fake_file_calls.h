#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>

#include "platform/fs.h"
#include "platform/log.h"

namespace korvane::test {

// System calls that can be told to fail, that count how often each descriptor is closed,
// and whose clocks can be moved. Everything not told otherwise goes to the real system.
class FakeFileCalls : public platform::FileCalls {
 public:
  // errno to answer from each call (0: do the real call); a count limits how many times,
  // and `after` lets that many calls through first.
  struct Failure {
    int error = 0;
    int times = 1 << 30;
    int after = 0;
  };
  Failure create_fails, open_fails, write_fails, set_time_fails, flush_fails, close_fails, rename_fails,
      no_replace_fails, random_fails;
  // Writes that accept no byte at all (answer success with nothing written).
  Failure write_zero;
  // Runs before a no-replace rename does its work (to let a file appear at the target).
  std::function<void(const char* to)> before_no_replace;
  std::chrono::seconds wall_offset{0};
  // A wall clock that stands still at this many seconds since the epoch.
  std::optional<std::time_t> wall_fixed;
  std::chrono::seconds monotonic_offset{0};
  std::chrono::milliseconds slept{0};
  std::vector<std::chrono::milliseconds> pauses;  // each sleep, in order
  std::vector<std::string> truncating_opens;      // paths given to open_truncating, in order
  int rename_attempts = 0;

  int create_exclusive(const char* path, mode_t mode, int& fd) override {
    if (take(create_fails)) return create_fails.error;
    const int error = FileCalls::create_exclusive(path, mode, fd);
    if (error == 0) {
      std::lock_guard lock(mutex_);
      opened_.insert(fd);
      closes_[fd] = 0;
    }
    return error;
  }
  int open_truncating(const char* path, mode_t mode, int& fd) override {
    {
      std::lock_guard lock(mutex_);
      truncating_opens.emplace_back(path);
    }
    if (take(open_fails)) return open_fails.error;
    const int error = FileCalls::open_truncating(path, mode, fd);
    if (error == 0) {
      std::lock_guard lock(mutex_);
      opened_.insert(fd);
      closes_[fd] = 0;
    }
    return error;
  }
  int write_some(int fd, const void* data, std::size_t size, std::size_t& written) override {
    if (take(write_fails)) return write_fails.error;
    if (take(write_zero)) {
      written = 0;
      return 0;
    }
    // Short writes: at most 3 bytes at a time, so the writer must continue.
    return FileCalls::write_some(fd, data, std::min<std::size_t>(size, 3), written);
  }
  int set_modification_time(int fd, const timespec& mtime) override {
    return take(set_time_fails) ? set_time_fails.error : FileCalls::set_modification_time(fd, mtime);
  }
  int flush_to_disk(int fd) override { return take(flush_fails) ? flush_fails.error : FileCalls::flush_to_disk(fd); }
  int close_fd(int fd) override {
    {
      std::lock_guard lock(mutex_);
      if (opened_.contains(fd)) ++closes_[fd];
    }
    const int real = FileCalls::close_fd(fd);
    return take(close_fails) ? close_fails.error : real;
  }
  int rename_replace(const char* from, const char* to) override {
    ++rename_attempts;
    return take(rename_fails) ? rename_fails.error : FileCalls::rename_replace(from, to);
  }
  int rename_no_replace(const char* from, const char* to) override {
    ++rename_attempts;
    if (before_no_replace) {
      auto hook = std::move(before_no_replace);
      before_no_replace = nullptr;
      hook(to);
    }
    return take(no_replace_fails) ? no_replace_fails.error : FileCalls::rename_no_replace(from, to);
  }
  int random_bytes(void* data, std::size_t size) override {
    return take(random_fails) ? random_fails.error : FileCalls::random_bytes(data, size);
  }
  timespec wall_clock_now() override {
    timespec now = FileCalls::wall_clock_now();
    if (wall_fixed) now = timespec{*wall_fixed, 0};
    now.tv_sec += wall_offset.count();
    return now;
  }
  std::chrono::steady_clock::time_point monotonic_now() override {
    return FileCalls::monotonic_now() + monotonic_offset;
  }
  void sleep_for(std::chrono::milliseconds duration) override {
    std::lock_guard lock(mutex_);
    slept += duration;
    pauses.push_back(duration);
  }

  // Descriptors that were not closed exactly once.
  std::map<int, int> badly_closed() {
    std::lock_guard lock(mutex_);
    std::map<int, int> out;
    for (const auto& [fd, count] : closes_) {
      if (count != 1) out[fd] = count;
    }
    return out;
  }
  int opened_count() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(opened_.size());
  }

 private:
  static bool take(Failure& f) {
    if (f.error == 0 || f.times <= 0) return false;
    if (f.after > 0) {
      --f.after;
      return false;
    }
    --f.times;
    return true;
  }
  std::mutex mutex_;
  std::set<int> opened_;
  std::map<int, int> closes_;
};

// Collects the log lines of every logger while it lives.
class LogCapture {
 public:
  LogCapture() {
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
    sink_->set_pattern("[%l] [%n] %v");
    log::set_sinks({sink_}, spdlog::level::trace);
  }
  ~LogCapture() {
    log::set_sinks({std::make_shared<spdlog::sinks::ostream_sink_mt>(std::cerr)}, spdlog::level::warn);
  }
  std::string text() { return stream_.str(); }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace korvane::test
