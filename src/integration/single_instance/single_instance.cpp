/*
 * Keeps one instance per runtime folder by means of a file lock and lets later launches reach it
 * over a Unix socket. acquire() has open() take the lock, the socket and an eventfd; serve() then
 * starts a thread that accepts one peer at a time, reads its message through read_launch and calls
 * the callback. release() stops that thread before closing the descriptors, and retake() opens
 * them again and resumes serving with the stored callback. These last three share mutex_.
 * hand_over_launch is the client's half of the exchange.
 */
#include "integration/single_instance/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace korvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";

std::string system_error_text(int error) { return std::strerror(error); }

bool socket_address(const fs::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // Leaves room for the terminating zero, which comes from clearing the address above: with the
  // 108 bytes Linux gives sun_path, 107 is the longest path.
  if (path.native().size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  return true;
}

// Never negative, because poll takes a negative timeout as no limit; once the deadline has passed,
// 0 makes poll check just once without waiting.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads exactly `size` bytes before the deadline; false on a timeout, an error, the peer's
// end, or a wake-up.
bool read_exactly(int fd, int wake_fd, char* data, std::size_t size, Clock::time_point deadline) {
  std::size_t got = 0;
  while (got < size) {
    // poll ignores a negative descriptor, so a caller without a wake-up passes -1 as wake_fd.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // A wake-up wins even when data is ready too, so a peer that keeps sending cannot hold up
    // stopping.
    if (ready <= 0 || (fds[1].revents & POLLIN) != 0) return false;
    const ssize_t n = ::recv(fd, data + got, size - got, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// One connection: the peer must be this user; the message comes whole within the time.
std::optional<LaunchMessage> read_launch(int fd, int wake_fd) {
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  // The kernel records these credentials at connect time; they are not something the peer writes
  // into its message.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 || peer.uid != ::getuid()) {
    return std::nullopt;
  }
  // One deadline covers header and body together, so a slow peer gets no fresh time with each
  // byte.
  const auto deadline = Clock::now() + kLaunchReadLimit;
  unsigned char header[4];
  if (!read_exactly(fd, wake_fd, reinterpret_cast<char*>(header), sizeof header, deadline)) return std::nullopt;
  const std::size_t length = std::size_t{header[0]} | std::size_t{header[1]} << 8 | std::size_t{header[2]} << 16 |
                             std::size_t{header[3]} << 24;
  // Checked before the body is allocated, since the header alone could ask for nearly 4 GiB.
  if (length > kLaunchMessageLimit) return std::nullopt;
  std::string body(length, '\0');
  if (!read_exactly(fd, wake_fd, body.data(), body.size(), deadline)) return std::nullopt;
  std::optional<LaunchMessage> message = decode_launch_message(body);
  if (!message) return std::nullopt;
  const char ack = static_cast<char>(kLaunchAck);
  // Sent once the message is decoded but before on_launch runs, so it confirms receipt, not
  // handling. A message whose ack cannot be sent is dropped. MSG_NOSIGNAL turns a vanished peer
  // into an error instead of a SIGPIPE that could end the process.
  if (::send(fd, &ack, 1, MSG_NOSIGNAL) != 1) return std::nullopt;
  return message;
}

}  // namespace

SingleInstance::Acquired SingleInstance::acquire(const fs::path& folder) {
  if (folder.empty()) return Unavailable{"no private runtime folder"};
  // make_unique cannot reach the private constructor.
  std::unique_ptr<SingleInstance> instance(new SingleInstance(folder));
  auto opened = instance->open();
  if (auto* running = std::get_if<AlreadyRunning>(&opened)) return *running;
  if (auto* unavailable = std::get_if<Unavailable>(&opened)) return std::move(*unavailable);
  return instance;
}

std::variant<std::monostate, SingleInstance::AlreadyRunning, SingleInstance::Unavailable> SingleInstance::open() {
  const fs::path lock_path = folder_ / kLockName;
  platform::UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock.valid()) return Unavailable{"the instance lock cannot be opened: " + system_error_text(errno)};
  // The kernel drops a flock lock when its last descriptor closes, so a crashed holder does not
  // block the next launch even though the file stays.
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return AlreadyRunning{};
    return Unavailable{"the instance lock cannot be taken: " + system_error_text(errno)};
  }
  const fs::path socket_path = folder_ / kSocketName;
  sockaddr_un address{};
  if (!socket_address(socket_path, address)) return Unavailable{"the runtime folder's path is too long for a socket"};
  // Ours to replace: whoever bound it before held the lock we now hold.
  ::unlink(socket_path.c_str());
  platform::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid() || ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(socket_path.c_str(), 0600) != 0 || ::listen(socket.get(), 16) != 0) {
    return Unavailable{"the instance socket cannot be opened: " + system_error_text(errno)};
  }
  platform::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) return Unavailable{"the instance socket cannot be served: " + system_error_text(errno)};
  // Stored only after every step has worked: until then lock_ stays invalid, and retake() can be
  // tried again after a failure.
  lock_ = std::move(lock);
  socket_ = std::move(socket);
  wake_ = std::move(wake);
  return std::monostate{};
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::serve(std::function<void(LaunchMessage)> on_launch) {
  std::lock_guard lock(mutex_);
  on_launch_ = std::move(on_launch);
  // False without a socket; with a thread already running it is true and no second one starts.
  if (!socket_.valid() || thread_) return socket_.valid();
  const int listen_fd = socket_.get();
  const int wake_fd = wake_.get();
  thread_ = platform::WorkerThread::start("korvane-instance", [this, listen_fd, wake_fd] { serve_loop(listen_fd, wake_fd); },
                                          256u << 10);
  return thread_ != nullptr;
}

void SingleInstance::serve_loop(int listen_fd, int wake_fd) {
  for (;;) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The eventfd is polled but never read, so it stays readable: the same wake-up first breaks
    // off a read_launch in progress and then ends this loop.
    if ((fds[1].revents & POLLIN) != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    platform::UniqueFd peer(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer.valid()) continue;
    std::optional<LaunchMessage> message = read_launch(peer.get(), wake_fd);
    peer.close();
    if (message && on_launch_) on_launch_(std::move(*message));
  }
}

// Called with mutex_ held. It joins the thread, so on_launch must not call release() on the
// serving thread, which would then wait for itself.
void SingleInstance::stop_serving() {
  if (!thread_) return;
  const std::uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof one);
  thread_->join();
  thread_.reset();
}

void SingleInstance::release() {
  std::lock_guard lock(mutex_);
  stop_serving();
  // Only an object that bound the socket removes the file. One whose open() found the lock taken
  // also ends up here through the destructor and must leave the running instance's socket in
  // place.
  if (socket_.valid()) ::unlink((folder_ / kSocketName).c_str());
  socket_.close();
  wake_.close();
  // Last, because once the lock is free another launch may bind its own socket at the same path,
  // and a later unlink would remove that one.
  lock_.close();
}

bool SingleInstance::retake() {
  std::function<void(LaunchMessage)> on_launch;
  {
    std::lock_guard lock(mutex_);
    if (lock_.valid()) return true;
    if (!std::holds_alternative<std::monostate>(open())) return false;
    // Copied out so that serve() can be called after the block: it locks the same mutex, which is
    // not recursive.
    on_launch = on_launch_;
  }
  return !on_launch || serve(std::move(on_launch));
}

std::string hand_over_launch(const fs::path& folder, const LaunchMessage& message,
                             std::chrono::milliseconds connect_limit, std::chrono::milliseconds ack_limit) {
  sockaddr_un address{};
  if (folder.empty() || !socket_address(folder / kSocketName, address)) return "its socket cannot be reached";
  const auto connect_deadline = Clock::now() + connect_limit;
  platform::UniqueFd socket;
  for (;;) {
    // A new socket for each try, since POSIX leaves the state of a socket unspecified after a
    // failed connect.
    socket = platform::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return system_error_text(errno);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    const int error = errno;
    // Not there yet: the running instance may still be starting up.
    const bool not_yet = error == ENOENT || error == ECONNREFUSED || error == EAGAIN || error == EINTR;
    if (!not_yet || Clock::now() >= connect_deadline) return system_error_text(error);
    socket.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Sending and waiting for the ack share this one time limit.
  const auto deadline = Clock::now() + ack_limit;
  const std::string bytes = encode_launch_message(message);
  for (std::size_t sent = 0; sent < bytes.size();) {
    pollfd fd{socket.get(), POLLOUT, 0};
    const int ready = ::poll(&fd, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "it did not take the files in time";
    // MSG_DONTWAIT keeps a full buffer from blocking past the deadline: EAGAIN goes back to poll,
    // and a partial send just moves the offset on.
    const ssize_t n = ::send(socket.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return system_error_text(errno);
    sent += static_cast<std::size_t>(n);
  }
  char ack = 0;
  if (!read_exactly(socket.get(), -1, &ack, 1, deadline) || static_cast<std::uint8_t>(ack) != kLaunchAck) {
    return "it did not confirm the hand-over";
  }
  return {};
}

}  // namespace korvane
