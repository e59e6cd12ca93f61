/*
 * Serves byte ranges and top-level box headers of a file on disk, checking each request against
 * the length measured once at opening. Item reads go through `read_range`, which splits requests
 * above the 16 MiB ceiling, while the box walk goes through a cached window; both end in
 * `read_at_offset`. That function seeks before it reads, so walking and item reads may alternate
 * freely, but they share one file buffer and its position and must not run at the same time.
 */
#include "converter/decode/avif/isobmff_file.h"

#include <algorithm>
#include <limits>

namespace korvane {

namespace {

constexpr std::uint64_t kHeaderWindow = 65536;

}  // namespace

std::optional<ByteBlock> read_at_offset(std::streambuf& file, std::uint64_t file_length,
                                        std::uint64_t offset, std::uint64_t length) {
  if (length > kIsobmffReadLimit) return std::nullopt;
  // The overflow test has to precede the sum on the next line, which could otherwise wrap to a
  // small value and pass.
  if (offset > std::numeric_limits<std::uint64_t>::max() - length) return std::nullopt;
  if (offset + length > file_length) return std::nullopt;
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) return std::nullopt;
  const auto pos = file.pubseekpos(static_cast<std::streamoff>(offset), std::ios::in);
  if (pos == std::streampos(std::streamoff(-1))) return std::nullopt;
  ByteBlock bytes(static_cast<std::size_t>(length));
  if (length == 0) return bytes;
  // A file that shrank after it was opened passes the range checks but reads short here.
  const auto got = file.sgetn(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
  if (got != static_cast<std::streamsize>(length)) return std::nullopt;
  return bytes;
}

std::optional<IsobmffFile> IsobmffFile::open(const std::filesystem::path& path) {
  IsobmffFile f;
  f.file_ = std::make_unique<std::filebuf>();
  if (f.file_->open(path, std::ios::in | std::ios::binary) == nullptr) return std::nullopt;
  const auto end = f.file_->pubseekoff(0, std::ios::end, std::ios::in);
  if (end == std::streampos(std::streamoff(-1))) return std::nullopt;
  f.length_ = static_cast<std::uint64_t>(std::streamoff(end));
  return f;
}

namespace {

// A range of up to `limit` bytes; larger than the ordinary ceiling (coded picture data, whose
// size the caller bounds by the file) it is read in pieces of that ceiling.
std::optional<ByteBlock> read_range(std::streambuf& file, std::uint64_t file_length, std::uint64_t offset,
                                    std::uint64_t length, std::uint64_t limit) {
  if (length > limit) return std::nullopt;
  if (length <= kIsobmffReadLimit) return read_at_offset(file, file_length, offset, length);
  // Checked for the whole range before the reserve, so an impossible length never causes a large
  // allocation.
  if (offset > file_length || length > file_length - offset) return std::nullopt;
  ByteBlock bytes;
  bytes.reserve(static_cast<std::size_t>(length));
  std::uint64_t done = 0;
  while (done < length) {
    // A 40 MiB range is read as pieces of 16, 16 and 8 MiB; one failed piece drops the whole
    // result.
    const std::uint64_t piece = std::min(length - done, kIsobmffReadLimit);
    auto part = read_at_offset(file, file_length, offset + done, piece);
    if (!part) return std::nullopt;
    bytes.insert(bytes.end(), part->begin(), part->end());
    done += piece;
  }
  return bytes;
}

}  // namespace

std::optional<ByteBlock> IsobmffFile::read(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
  return read_range(*file_, length_, offset, length, limit);
}

ByteRangeReader IsobmffFile::range_reader(std::uint64_t limit) {
  // The lambda holds the heap-allocated buffer's address, not `this`, so moving the IsobmffFile
  // leaves the reader usable but destroying it leaves the pointer dangling.
  std::filebuf* file = file_.get();
  const std::uint64_t file_length = length_;
  return [file, file_length, limit](std::uint64_t offset, std::uint64_t length) {
    return read_range(*file, file_length, offset, length, limit);
  };
}

// On success `out` points into `window_` and holds only until a later call reloads it. `count`
// must not exceed kHeaderWindow, since a reload fetches no more than that.
bool IsobmffFile::header_bytes(std::uint64_t offset, std::uint64_t count, const std::uint8_t*& out) {
  if (offset > length_ || count > length_ - offset) return false;
  if (offset < window_offset_ || offset + count > window_offset_ + window_.size()) {
    const std::uint64_t size = std::min(kHeaderWindow, length_ - offset);
    auto bytes = read_at_offset(*file_, length_, offset, size);
    if (!bytes) return false;
    window_ = std::move(*bytes);
    window_offset_ = offset;
  }
  out = window_.data() + (offset - window_offset_);
  return true;
}

std::optional<IsobmffFileBox> IsobmffFile::next_top_level_box() {
  // The test for fewer than 8 bytes guards the subtraction after it from wrapping. One to seven
  // trailing bytes end the walk.
  if (walk_done_ || length_ < 8 || walk_pos_ > length_ - 8) {
    walk_done_ = true;
    return std::nullopt;
  }
  const std::uint8_t* p = nullptr;
  if (!header_bytes(walk_pos_, 8, p)) {
    walk_done_ = true;
    return std::nullopt;
  }
  IsobmffFileBox box;
  box.boxType = FourCC::at(p + 4);
  box.offset = walk_pos_;
  // Type and size are taken before the second `header_bytes` call, which can replace the window
  // behind `p`.
  const std::uint32_t small_size = load_be32(p);
  std::uint64_t size = small_size;
  if (small_size == 0) {
    size = length_ - walk_pos_;
  } else if (small_size == 1) {
    if (!header_bytes(walk_pos_ + 8, 8, p)) {
      walk_done_ = true;
      return std::nullopt;
    }
    size = load_be64(p);
    box.headerSize = 16;
  }
  // The lower bound also guarantees that each step advances by at least 8 bytes, so the walk
  // terminates.
  if (size < box.headerSize || size > length_ - walk_pos_) {
    walk_done_ = true;
    return std::nullopt;
  }
  box.payloadSize = size - box.headerSize;
  walk_pos_ += size;
  return box;
}

}  // namespace korvane
