#pragma once

// Bounded reads of an ISOBMFF file on disk: byte ranges that never pass the file's end or
// the 16 MiB read ceiling, and a walk over the top-level boxes that reads only headers.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <streambuf>

#include "converter/decode/avif/isobmff.h"

namespace korvane {

// `length` bytes at `offset` of an open file whose length is `file_length`, or nothing when
// the length is above 16 MiB, the range overflows or passes the file's end, or the read is
// short.
std::optional<ByteBlock> read_at_offset(std::streambuf& file, std::uint64_t file_length,
                                        std::uint64_t offset, std::uint64_t length);

// A top-level box of a file: where it starts, its header length and its payload length.
struct IsobmffFileBox {
  FourCC boxType;
  std::uint64_t offset = 0;
  std::uint64_t headerSize = 8;
  std::uint64_t payloadSize = 0;
  std::uint64_t payload_offset() const { return offset + headerSize; }
};

// An ISOBMFF file opened for bounded reading. Move-only; closes the file when dropped.
class IsobmffFile {
 public:
  // Opens the file and takes its length; none when it cannot be opened or measured.
  static std::optional<IsobmffFile> open(const std::filesystem::path& path);

  IsobmffFile(IsobmffFile&&) noexcept = default;
  IsobmffFile& operator=(IsobmffFile&&) noexcept = default;

  std::uint64_t length() const { return length_; }

  // `read_at_offset` with a ceiling of `limit` bytes (at most the file's length anyway).
  std::optional<ByteBlock> read(std::uint64_t offset, std::uint64_t length,
                                std::uint64_t limit = kIsobmffReadLimit);

  // A reader of item data over this file, bounded like `read`; valid while the file is open
  // (moving the file keeps it valid).
  ByteRangeReader range_reader(std::uint64_t limit = kIsobmffReadLimit);

  // The next top-level box from the start of the file, in order; none at the end of the file
  // or at the first malformed header (a size smaller than its header, or an end that
  // overflows or passes the file's end). Headers are read through a read-ahead window, so a
  // file of many tiny boxes costs one read per window, not one per box.
  std::optional<IsobmffFileBox> next_top_level_box();

 private:
  IsobmffFile() = default;
  bool header_bytes(std::uint64_t offset, std::uint64_t count, const std::uint8_t*& out);

  std::unique_ptr<std::filebuf> file_;
  std::uint64_t length_ = 0;
  std::uint64_t walk_pos_ = 0;
  bool walk_done_ = false;
  ByteBlock window_;
  std::uint64_t window_offset_ = 0;
};

}  // namespace korvane
