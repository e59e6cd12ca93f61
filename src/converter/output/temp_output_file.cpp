/*
 * Writes an output under a random temporary name and renames it into place once its bytes are
 * complete. The order is create, write, optionally set the time, flush and close, install;
 * persist_temp_output does the last two steps and replaces an existing target. A TempOutputFile
 * owns both the descriptor and the file on disk. Its present_ flag says whether there is still a
 * temporary file to delete, which discard and the destructor act on.
 */
#include "converter/output/temp_output_file.h"

#include <cerrno>
#include <string_view>

#include "converter/output/file_kinds.h"
#include "platform/log.h"

namespace korvane {
namespace {

constexpr int kCreateAttempts = 8;

AppError io_error(int code) { return io_error_to_error(IoError::from_errno(code)); }

// The only failures that install_temp_output waits out and tries again.
bool is_permission_denied(int code) { return code == EACCES || code == EPERM; }

// Flush failures that say the file system cannot flush this file, not that data was lost.
bool is_harmless_flush_error(int code) { return code == EINVAL || code == ENOTSUP || code == EROFS; }

}  // namespace

TempOutputFile::~TempOutputFile() { discard(); }

TempOutputFile::TempOutputFile(TempOutputFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::move(other.path_)), present_(other.present_) {
  other.present_ = false;
}

TempOutputFile& TempOutputFile::operator=(TempOutputFile&& other) noexcept {
  if (this != &other) {
    // Deletes the file held so far; once path_ is overwritten, nothing here could find it again.
    discard();
    fd_ = std::move(other.fd_);
    path_ = std::move(other.path_);
    present_ = other.present_;
    other.present_ = false;
  }
  return *this;
}

void TempOutputFile::discard() {
  fd_.close();
  if (present_) {
    // Cleared first, so a second discard, such as the destructor's after a failed flush, does not
    // try to delete again.
    present_ = false;
    platform::file_calls().remove_file(path_.c_str());  // a failure leaves a stale file for the sweep
  }
}

Result<std::string> random_temp_output_name() {
  unsigned char bytes[16];
  if (const int error = platform::file_calls().random_bytes(bytes, sizeof bytes); error != 0) return io_error(error);
  // The two masks fix 6 of the 128 bits and leave 122 random. For example 0xAB becomes 0x4B here,
  // so the 13th hex digit is 4, and 0xFF in byte 8 becomes 0xBF.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kTempOutputPrefix);
  for (const unsigned char b : bytes) {
    name.push_back(kHex[b >> 4]);
    name.push_back(kHex[b & 0x0F]);
  }
  name.append(kTempOutputSuffix);
  return name;
}

Result<TempOutputFile> create_temp_output_file(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    KV_ASSIGN_OR_RETURN(name, random_temp_output_name());
    std::filesystem::path path = folder / name;
    int fd = -1;
    const int error = platform::file_calls().create_exclusive(path.c_str(), 0666, fd);
    // The name is taken: draw a new random one rather than touch the existing file. Other errors
    // end the attempts at once.
    if (error == EEXIST) continue;
    if (error != 0) return io_error(error);
    TempOutputFile file;
    file.fd_ = platform::UniqueFd(fd);
    file.path_ = std::move(path);
    // From here on, dropping the value deletes the file.
    file.present_ = true;
    return file;
  }
  return io_error_to_error(IoError::own("could not create a unique temporary file"));
}

Status write_temp_output(TempOutputFile& file, std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const int error = platform::write_all(file.fd(), text); error != 0) return io_error(error);
  return {};
}

// Call it after the last write, which would change the time again, and before
// flush_and_close_temp_output, since it needs the open descriptor. A false answer leaves the file
// usable.
bool set_temp_output_time(TempOutputFile& file, const FileTime& time) {
  if (time.nanoseconds >= 1000000000u) return false;
  timespec mtime{};
  mtime.tv_sec = static_cast<time_t>(time.seconds);
  mtime.tv_nsec = static_cast<long>(time.nanoseconds);
  return platform::file_calls().set_modification_time(file.fd(), mtime) == 0;
}

Status flush_and_close_temp_output(TempOutputFile& file) {
  // Flushing before the rename keeps the final name from pointing at data that a crash could still
  // lose.
  const int flush_error = platform::file_calls().flush_to_disk(file.fd());
  if (flush_error != 0) {
    if (!is_harmless_flush_error(flush_error)) {
      file.discard();
      return io_error(flush_error);
    }
    log::logger("korvane_lib::converter::paths")
        ->debug("fsync of {} failed (continuing): {}", path_plain_text(file.path().native()),
                IoError::from_errno(flush_error).text());
  }
  // A failing close can report a write the file system could not complete.
  const int close_error = file.fd_.close();
  if (close_error != 0) {
    file.discard();
    return io_error(close_error);
  }
  return {};
}

// A rename cannot cross file systems, so the temporary file must be on the target's own; creating
// it in the target's folder ensures that in the usual case.
Result<InstallResult> install_temp_output(TempOutputFile& file, const std::filesystem::path& target,
                                          InstallMode mode) {
  static constexpr int kWaitsMs[] = {60, 120, 180};
  platform::FileCalls& calls = platform::file_calls();
  for (int attempt = 0;; ++attempt) {
    const int error = mode == InstallMode::Replace ? calls.rename_replace(file.path().c_str(), target.c_str())
                                                   : calls.rename_no_replace(file.path().c_str(), target.c_str());
    if (error == 0) {
      // The temporary name is gone, so the destructor must not try to delete it.
      file.present_ = false;
      return InstallResult::Installed;
    }
    // An answer, not an error: the file is kept, and the caller can try another target with it.
    if (mode == InstallMode::NoReplace && error == EEXIST) return InstallResult::NameTaken;
    // Tries 0 to 2 wait 60, 120 and 180 ms, so the fourth failure is final after 360 ms. The limit
    // must match the length of kWaitsMs, which is indexed next.
    if (!is_permission_denied(error) || attempt >= 3) return io_error(error);
    calls.sleep_for(std::chrono::milliseconds(kWaitsMs[attempt]));
  }
}

Status persist_temp_output(TempOutputFile&& file, const std::filesystem::path& target) {
  // Taking the file over here means each early return below deletes it through the destructor.
  TempOutputFile owned(std::move(file));
  KV_TRY(flush_and_close_temp_output(owned));
  auto installed = install_temp_output(owned, target, InstallMode::Replace);
  if (!installed.ok()) return std::move(installed).error();
  return {};
}

}  // namespace korvane
