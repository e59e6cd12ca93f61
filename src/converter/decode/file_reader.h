#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "converter/errors/app_error.h"
#include "converter/errors/result.h"
#include "converter/picture/picture.h"

namespace korvane {

// The most bytes an input file may have (2 GiB).
inline constexpr std::uint64_t kInputFileCeiling = 2147483648ULL;

// An input file opened for reading through an 8 KiB buffer. Positions are absolute file
// offsets; a window (see `limit_to`) makes reads stop at a given end, so a decoder working on
// one part of a file (an icon entry) can never read past it. Reads never block on a FIFO.
class FileReader {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  static Result<FileReader> open(const std::filesystem::path& path);
  // Opens the file, or gives the system's error.
  static std::optional<FileReader> try_open(const std::filesystem::path& path, IoError* error = nullptr);

  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&& other) noexcept;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  // File length taken at open (0 for devices and pipes).
  std::uint64_t file_size() const { return file_size_; }
  // The end of the readable window (the file size unless limited).
  std::uint64_t window_end() const { return window_end_; }
  void limit_to(std::uint64_t end) { window_end_ = end; }

  std::uint64_t tell() const { return position_; }
  // Moves to an absolute offset; false when it lies past the window's end.
  bool seek(std::uint64_t offset);
  // Reads up to n bytes; gives how many were read (0 at the end), or the system's error.
  Result<std::size_t> read_some(void* out, std::size_t n);
  // Reads exactly n bytes, or fails with the system's error or "unexpected end of file".
  Status read_exact(void* out, std::size_t n);
  // Skips n bytes by reading them (stops with "unexpected end of file" at the end).
  Status skip(std::uint64_t n);
  // Reads one byte; nullopt at the end or on an error.
  std::optional<std::uint8_t> read_byte();

  // The last error seen by read_some/read_exact as an I/O error value.
  static IoError unexpected_eof();

 private:
  FileReader() = default;
  int fd_ = -1;
  std::uint64_t file_size_ = 0;
  std::uint64_t window_end_ = 0;
  std::uint64_t position_ = 0;     // logical position
  std::uint64_t buffer_start_ = 0; // file offset of buffer_[0]
  std::size_t buffer_len_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t fd_position_ = 0;  // where the descriptor stands
};

// The first min(n, length) bytes of a file.
Result<ByteBlock> read_file_head(const std::filesystem::path& path, std::size_t n);

// The whole file, refused beyond the input ceiling (so a device or a file growing while it
// is read cannot make the read unbounded). Errors are the system's.
// Held without zeroing first: the read fills every byte.
using FileBytes = PixelBuffer;
Result<FileBytes> read_whole_file(const std::filesystem::path& path);
Result<FileBytes> read_whole_file(FileReader& reader);

}  // namespace korvane
