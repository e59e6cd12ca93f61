#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "converter/errors/result.h"
#include "platform/fs.h"

namespace korvane {

// Seconds and nanoseconds since the Unix epoch.
struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

enum class InstallMode : std::uint8_t {
  Replace,    // replace whatever file is at the target
  NoReplace,  // only when nothing is there (atomically where the file system allows)
};

enum class InstallResult : std::uint8_t { Installed, NameTaken };

// A new temporary file ".korvn-<32 hex>.tmp" beside an output, owned by one write: when the
// value goes away before the file was installed under its final name, the descriptor is
// closed and the file deleted. Move-only.
class TempOutputFile {
 public:
  TempOutputFile() = default;
  ~TempOutputFile();
  TempOutputFile(TempOutputFile&& other) noexcept;
  TempOutputFile& operator=(TempOutputFile&& other) noexcept;
  TempOutputFile(const TempOutputFile&) = delete;
  TempOutputFile& operator=(const TempOutputFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_.get(); }
  bool is_open() const { return fd_.valid(); }

 private:
  friend Result<TempOutputFile> create_temp_output_file(const std::filesystem::path& folder);
  friend Status flush_and_close_temp_output(TempOutputFile& file);
  friend Result<InstallResult> install_temp_output(TempOutputFile& file, const std::filesystem::path& target,
                                                   InstallMode mode);
  void discard();

  platform::UniqueFd fd_;
  std::filesystem::path path_;
  bool present_ = false;  // the file is on disk under path_ and still ours to delete
};

// Creates the temporary file in the folder: write-only, created exclusively with mode 0o666
// less the umask, up to 8 fresh random names when a name exists. Errors are I/O errors
// ("could not create a unique temporary file" after 8 taken names).
Result<TempOutputFile> create_temp_output_file(const std::filesystem::path& folder);

// The name of a temporary file: ".korvn-" + a random version-4 UUID in 32 lower-case hex
// digits + ".tmp"; an I/O error when the system has no random bytes to give.
Result<std::string> random_temp_output_name();

// Writes all bytes (short and interrupted writes are continued).
Status write_temp_output(TempOutputFile& file, std::span<const std::uint8_t> bytes);

// Sets the file's modification time through its descriptor; true when that worked.
bool set_temp_output_time(TempOutputFile& file, const FileTime& time);

// Flushes the file to stable storage and closes it. A flush failure that means the data
// may not reach the disk (EIO, ENOSPC, EDQUOT, ...) is an error; one that only says the
// file system cannot flush (EINVAL, ENOTSUP, EROFS) is logged at debug level.
Status flush_and_close_temp_output(TempOutputFile& file);

// Renames the flushed and closed file to the target, retrying a rename refused for
// permission after 60, 120 and 180 ms. NameTaken (NoReplace only) leaves the temporary
// file in place for another target.
Result<InstallResult> install_temp_output(TempOutputFile& file, const std::filesystem::path& target, InstallMode mode);

// Flush, close and rename over the target, replacing it.
Status persist_temp_output(TempOutputFile&& file, const std::filesystem::path& target);

}  // namespace korvane
