/*
 * Watches folders through inotify on a dedicated thread and sends what it sees to the worker's
 * channel. The watches are added on the caller's thread before the loop starts, so a folder error
 * can be returned directly and the tree is never used by two threads at once. The loop then waits
 * on two descriptors, one for file events and one for the stop signal. Each read is decoded into
 * records, which the tree turns into messages. Stopping signals the second descriptor and joins
 * the thread.
 */
#include "watch/watcher/file_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include <fmt/format.h>

#include "converter/errors/app_error.h"
#include "platform/fs.h"
#include "platform/threads.h"
#include "watch/watcher/inotify_tree.h"

namespace korvane {
namespace {

// Has to leave room for the 64 KiB read buffer that loop() keeps on its stack.
constexpr std::size_t kWatcherStackBytes = 256 * 1024;
constexpr std::size_t kReadBufferBytes = 64 * 1024;

class SystemInotifyCalls final : public InotifyCalls {
 public:
  explicit SystemInotifyCalls(int fd) : fd_(fd) {}

  // One int carries both outcomes: a watch descriptor, or the negated errno. EIO replaces an errno
  // of 0, which would otherwise read as success.
  int add_watch(const std::filesystem::path& path, std::uint32_t mask) override {
    const int wd = inotify_add_watch(fd_, path.c_str(), mask);
    return wd >= 0 ? wd : -(errno != 0 ? errno : EIO);
  }

  void remove_watch(int wd) override { inotify_rm_watch(fd_, wd); }

  std::vector<std::string> subfolders(const std::filesystem::path& path) override {
    std::vector<std::string> names;
    // A path that cannot be opened, or whose last part is a symbolic link, gives an empty list,
    // just like a folder without sub-folders.
    const int folder_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder_fd < 0) return names;
    // On success the stream owns folder_fd and closedir releases it; only the failure branch
    // closes it by hand.
    DIR* dir = fdopendir(folder_fd);
    if (dir == nullptr) {
      ::close(folder_fd);
      return names;
    }
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool is_folder = entry->d_type == DT_DIR;
      // Some file systems don't report the entry type, so it is looked up. Links aren't followed,
      // so a link to a folder is left out here as it is when the type is known.
      if (entry->d_type == DT_UNKNOWN) {
        struct stat st {};
        is_folder = fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      if (is_folder) names.emplace_back(name);
    }
    closedir(dir);
    return names;
  }

 private:
  int fd_;
};

class InotifyWatcher final : public FolderWatcher {
 public:
  InotifyWatcher(platform::UniqueFd inotify_fd, platform::UniqueFd stop_fd, std::filesystem::path root, bool recursive,
                 WorkChannelSender sender)
      : inotify_fd_(std::move(inotify_fd)),
        stop_fd_(std::move(stop_fd)),
        calls_(inotify_fd_.get()),
        sender_(std::move(sender)),
        tree_(std::move(root), recursive, calls_, [this](WatcherMessage message) { sender_.send(std::move(message)); }) {}

  ~InotifyWatcher() override { stop(); }

  // May be called repeatedly: after the first call thread_ is null, so the destructor's call does
  // nothing. It must not run on the watcher's own thread, which would then wait for itself.
  void stop() override {
    if (!thread_) return;
    const std::uint64_t one = 1;
    // Retried when a signal interrupts it, because without this write the loop could sleep in poll
    // and the join below would never return.
    while (::write(stop_fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_->join();
    thread_.reset();
  }

  int watch() { return tree_.start(); }

  bool run_thread() {
    thread_ = platform::start_thread([this] { loop(); }, kWatcherStackBytes);
    return thread_ != nullptr;
  }

 private:
  void loop() {
    alignas(inotify_event) std::array<std::byte, kReadBufferBytes> buffer;
    for (;;) {
      // Poll has no timeout, so only a file event, the stop signal or a system signal wakes it.
      std::array<pollfd, 2> fds{pollfd{inotify_fd_.get(), POLLIN, 0}, pollfd{stop_fd_.get(), POLLIN, 0}};
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Looked at before the file events, so events still queued when stop is called are dropped.
      if (fds[1].revents != 0) return;
      if (fds[0].revents == 0) continue;
      const ssize_t n = ::read(inotify_fd_.get(), buffer.data(), buffer.size());
      if (n < 0) {
        // The descriptor is non-blocking: with nothing to read it reports EAGAIN instead of
        // blocking in read, where the stop signal could not wake the thread.
        if (errno == EINTR || errno == EAGAIN) continue;
        // A watcher error never stops it: the worker rescans instead.
        sender_.send(WatcherMessage::rescan());
        continue;
      }
      const DecodedInotify decoded = decode_inotify_records(std::span(buffer.data(), static_cast<std::size_t>(n)));
      tree_.handle(decoded.records);
      // The complete records are handled first; the rescan makes up for whatever the cut-off rest
      // contained.
      if (decoded.truncated) sender_.send(WatcherMessage::rescan());
    }
  }

  // The order matters: calls_ takes its descriptor from inotify_fd_, and tree_ uses calls_ and
  // sender_. Members are built from top to bottom and destroyed in reverse, after the destructor
  // has joined the thread.
  platform::UniqueFd inotify_fd_;
  platform::UniqueFd stop_fd_;
  SystemInotifyCalls calls_;
  WorkChannelSender sender_;
  InotifyTree tree_;
  std::unique_ptr<platform::JoinableThread> thread_;
};

std::string start_failure(const std::string& folder, const std::string& error) {
  return fmt::format("Failed to start watching {}: {}", folder, error);
}

}  // namespace

FileWatcherStart start_file_watcher(const std::string& folder, bool recursive, WorkChannelSender sender) {
  platform::UniqueFd inotify_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify_fd.valid()) return start_failure(folder, IoError::from_errno(errno).text());
  platform::UniqueFd stop_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop_fd.valid()) return start_failure(folder, IoError::from_errno(errno).text());
  auto watcher = std::make_unique<InotifyWatcher>(std::move(inotify_fd), std::move(stop_fd),
                                                  std::filesystem::path(folder), recursive, std::move(sender));
  // Returning here destroys the watcher; no thread has started, so its stop() returns at once and
  // both descriptors are closed.
  if (const int error = watcher->watch(); error != 0) return start_failure(folder, IoError::from_errno(error).text());
  if (!watcher->run_thread()) return start_failure(folder, "couldn't start the watcher's thread");
  return std::unique_ptr<FolderWatcher>(std::move(watcher));
}

}  // namespace korvane
