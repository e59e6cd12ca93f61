/*
 * Reads input files with positioned reads through one small buffer, and loads a head or a whole
 * file on top of that. Every read goes through read_some, which clips to the window, serves what
 * the buffer holds and otherwise calls pread at position_, so seek just moves a number.
 * read_exact, skip and the loaders loop over it because it may return less than asked. The object
 * owns its descriptor and hands it on when moved.
 */
#include "converter/decode/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvane {

namespace {

// pread that retries interruptions.
ssize_t pread_retry(int fd, void* out, std::size_t n, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(offset));
    // errno is looked at only after a failed call; anything but EINTR goes to the caller, with
    // errno still set for it.
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

IoError FileReader::unexpected_eof() { return IoError::own("unexpected end of file"); }

std::optional<FileReader> FileReader::try_open(const std::filesystem::path& path, IoError* error) {
  // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (error != nullptr) *error = IoError::from_errno(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is taken before close, which may change it.
    if (error != nullptr) *error = IoError::from_errno(errno);
    ::close(fd);
    return std::nullopt;
  }
  // Opening a directory read-only succeeds on POSIX systems, so it is turned away here rather than
  // at the first read.
  if (S_ISDIR(st.st_mode)) {
    if (error != nullptr) *error = IoError::from_errno(EISDIR);
    ::close(fd);
    return std::nullopt;
  }
  // From here the reader owns the descriptor, so its destructor closes it even if the buffer
  // allocation throws.
  FileReader reader;
  reader.fd_ = fd;
  reader.file_size_ = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  // Devices report no size; let their reads run up to the input ceiling at most.
  reader.window_end_ = S_ISREG(st.st_mode) ? reader.file_size_ : kInputFileCeiling + 1;
  reader.buffer_ = std::make_unique<std::uint8_t[]>(kBufferSize);
  return reader;
}

Result<FileReader> FileReader::open(const std::filesystem::path& path) {
  IoError error;
  auto reader = try_open(path, &error);
  if (!reader) return io_error_to_error(std::move(error));
  return std::move(*reader);
}

FileReader::FileReader(FileReader&& other) noexcept
    : fd_(other.fd_), file_size_(other.file_size_), window_end_(other.window_end_),
      position_(other.position_), buffer_start_(other.buffer_start_), buffer_len_(other.buffer_len_),
      buffer_(std::move(other.buffer_)), fd_position_(other.fd_position_) {
  // The source gives up the descriptor; otherwise both destructors would close it.
  other.fd_ = -1;
}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    file_size_ = other.file_size_;
    window_end_ = other.window_end_;
    position_ = other.position_;
    buffer_start_ = other.buffer_start_;
    buffer_len_ = other.buffer_len_;
    buffer_ = std::move(other.buffer_);
    fd_position_ = other.fd_position_;
    other.fd_ = -1;
  }
  return *this;
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

// The end itself is a valid target, where reads then give 0. The buffer is kept, so moving back
// inside it costs no system call.
bool FileReader::seek(std::uint64_t offset) {
  if (offset > window_end_) return false;
  position_ = offset;
  return true;
}

Result<std::size_t> FileReader::read_some(void* out, std::size_t n) {
  if (position_ >= window_end_ || n == 0) return std::size_t{0};
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, window_end_ - position_));
  // Served from the buffer?
  if (position_ >= buffer_start_ && position_ < buffer_start_ + buffer_len_) {
    const std::size_t at = static_cast<std::size_t>(position_ - buffer_start_);
    // Stops at the buffer's end instead of refilling: with 100 bytes left there, a request for 300
    // gives 100.
    const std::size_t take = std::min(n, buffer_len_ - at);
    std::memcpy(out, buffer_.get() + at, take);
    position_ += take;
    return take;
  }
  // Large requests go straight to the caller's memory and leave the buffer and its range
  // untouched.
  if (n >= kBufferSize) {
    const ssize_t got = pread_retry(fd_, out, n, position_);
    if (got < 0) return io_error_to_error(IoError::from_errno(errno));
    position_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }
  // Asks for a full buffer even if the window ends sooner; n was clipped above, so bytes beyond
  // the window are not handed out.
  const ssize_t got = pread_retry(fd_, buffer_.get(), kBufferSize, position_);
  if (got < 0) return io_error_to_error(IoError::from_errno(errno));
  buffer_start_ = position_;
  buffer_len_ = static_cast<std::size_t>(got);
  const std::size_t take = std::min(n, buffer_len_);
  std::memcpy(out, buffer_.get(), take);
  position_ += take;
  return take;
}

Status FileReader::read_exact(void* out, std::size_t n) {
  auto* bytes = static_cast<std::uint8_t*>(out);
  while (n > 0) {
    auto got = read_some(bytes, n);
    if (!got.ok()) return std::move(got).error();
    if (*got == 0) return io_error_to_error(unexpected_eof());
    bytes += *got;
    n -= *got;
  }
  return {};
}

Status FileReader::skip(std::uint64_t n) {
  std::uint8_t scratch[FileReader::kBufferSize];
  while (n > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof scratch));
    auto got = read_some(scratch, chunk);
    if (!got.ok()) return std::move(got).error();
    if (*got == 0) return io_error_to_error(unexpected_eof());
    n -= *got;
  }
  return {};
}

std::optional<std::uint8_t> FileReader::read_byte() {
  std::uint8_t b = 0;
  auto got = read_some(&b, 1);
  if (!got.ok() || *got == 0) return std::nullopt;
  return b;
}

Result<ByteBlock> read_file_head(const std::filesystem::path& path, std::size_t n) {
  KV_ASSIGN_OR_RETURN(reader, FileReader::open(path));
  ByteBlock head(n);
  std::size_t have = 0;
  // A file shorter than n is no error: the loop ends at a read of 0 and the block is cut to what
  // came.
  while (have < n) {
    auto got = reader.read_some(head.data() + have, n - have);
    if (!got.ok()) return std::move(got).error();
    if (*got == 0) break;
    have += *got;
  }
  head.resize(have);
  return head;
}

// Starts at the reader's current position, not at offset 0, and obeys its window.
Result<FileBytes> read_whole_file(FileReader& reader) {
  // One byte more than the known size, so the end is seen without growing the buffer.
  FileBytes bytes(reader.file_size() > 0
                      ? static_cast<std::size_t>(std::min<std::uint64_t>(reader.file_size(), kInputFileCeiling) + 1)
                      : std::size_t{65536});
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      // A full buffer of ceiling + 1 bytes proves the input too large; one of exactly the ceiling
      // grows by a byte and reads on to look for the end.
      if (have > kInputFileCeiling) {
        return io_error_to_error(IoError::own("file is larger than the 2147483648 byte input ceiling"));
      }
      bytes.resize(std::min<std::size_t>(bytes.size() * 2, kInputFileCeiling + 1));
    }
    auto got = reader.read_some(bytes.data() + have, bytes.size() - have);
    if (!got.ok()) return std::move(got).error();
    if (*got == 0) break;
    have += *got;
  }
  bytes.resize(have);
  return bytes;
}

Result<FileBytes> read_whole_file(const std::filesystem::path& path) {
  KV_ASSIGN_OR_RETURN(reader, FileReader::open(path));
  return read_whole_file(reader);
}

}  // namespace korvane
