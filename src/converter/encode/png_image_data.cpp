#include "converter/encode/png_image_data.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "converter/encode/png_row_filters.h"
#include "converter/picture/pixel_conversion.h"
#include "converter/pixels/row_bands.h"

namespace korvane {
namespace {

constexpr std::size_t kWindowBytes = 32768;
constexpr int kCompressionLevel = 6;
// libpng's level and strategy (Z_FILTERED: short matches in filtered rows cost more than
// the literals), with zlib's largest hash table and symbol buffer: no slower on
// photographs, and about 0.15% smaller than memory level 8.
constexpr int kMemoryLevel = 9;
// Filtered rows go to zlib in pieces of about this size, while they are still in the cache.
constexpr std::size_t kFeedBytes = 64 * 1024;

// How one picture's rows become PNG rows: converted to the output kind, 16-bit samples
// swapped to big-endian.
class RowSource {
 public:
  RowSource(const Picture& picture, PixelKind out_kind)
      : picture_(picture),
        out_kind_(out_kind),
        row_bytes_(std::size_t{picture.width()} * channel_count(out_kind) * bytes_per_sample(out_kind)),
        swap_(bytes_per_sample(out_kind) == 2 && std::endian::native == std::endian::little) {}

  std::size_t row_bytes() const { return row_bytes_; }
  std::size_t pixel_bytes() const { return std::size_t{channel_count(out_kind_)} * bytes_per_sample(out_kind_); }

  // Row y as the PNG stores it, in `out` (row_bytes long).
  void read(std::uint32_t y, std::uint8_t* out) const {
    convert_pixel_row(picture_.kind(), picture_.row(y), picture_.width(), out_kind_, out);
    if (swap_) {
      for (std::size_t i = 0; i + 1 < row_bytes_; i += 2) std::swap(out[i], out[i + 1]);
    }
  }

 private:
  const Picture& picture_;
  PixelKind out_kind_;
  std::size_t row_bytes_;
  bool swap_;
};

// Filters consecutive rows as libpng does: each row with the filter whose bytes have the
// smallest sum of magnitudes (None, Sub, Up, Average, Paeth; the first of equal sums). Like
// libpng, a picture of one row never uses the filters that look above, and one of one column
// never uses those that look left.
class RowFilter {
 public:
  RowFilter(const RowSource& rows, std::uint32_t height)
      : rows_(rows),
        length_(rows.row_bytes()),
        use_above_(height > 1),
        use_left_(rows.row_bytes() > rows.pixel_bytes()),
        prior_(kPngRowPadding + length_ + kPngRowPadding, 0),
        current_(prior_.size(), 0) {}

  // The next row filtered will be row y.
  void start_at(std::uint32_t y) {
    if (y == 0) std::fill(prior_.begin(), prior_.end(), 0);
    else rows_.read(y - 1, prior());
  }

  // Filters row y, the one after the last, into `out`: the filter type and length bytes,
  // with kPngRowPadding bytes of scratch after them.
  void filter(std::uint32_t y, std::uint8_t* out) {
    rows_.read(y, current());
    std::array<std::uint64_t, 5> sums = png_filter_sums(current(), prior(), length_, rows_.pixel_bytes());
    constexpr std::uint64_t kUnused = std::numeric_limits<std::uint64_t>::max();
    if (!use_above_) sums[kPngUp] = sums[kPngAverage] = sums[kPngPaeth] = kUnused;
    if (!use_left_) sums[kPngSub] = sums[kPngAverage] = sums[kPngPaeth] = kUnused;
    const auto best = static_cast<PngFilter>(std::min_element(sums.begin(), sums.end()) - sums.begin());
    out[0] = best;
    png_filter_row(best, current(), prior(), length_, rows_.pixel_bytes(), out + 1);
    prior_.swap(current_);
  }

 private:
  std::uint8_t* prior() { return prior_.data() + kPngRowPadding; }
  std::uint8_t* current() { return current_.data() + kPngRowPadding; }

  const RowSource& rows_;
  std::size_t length_;
  bool use_above_, use_left_;
  std::vector<std::uint8_t> prior_, current_;  // padded; the padding before the row stays zero
};

// One segment's part of the stream: raw deflate blocks, ended by a sync flush (by the final
// block for the last segment), and the Adler-32 of its filtered bytes.
struct Segment {
  std::vector<std::uint8_t> compressed;
  uLong adler = 1;
  std::size_t length = 0;
  bool ok = false;
};

class Deflater {
 public:
  Deflater() { ok_ = deflateInit2(&stream_, kCompressionLevel, Z_DEFLATED, -15, kMemoryLevel, Z_FILTERED) == Z_OK; }
  ~Deflater() {
    if (ok_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Starts a segment whose matches may reach back into `dictionary`, the bytes before it.
  bool start(const std::uint8_t* dictionary, std::size_t size) {
    written_ = 0;
    if (!ok_ || deflateReset(&stream_) != Z_OK) return false;
    return size == 0 || deflateSetDictionary(&stream_, dictionary, static_cast<uInt>(size)) == Z_OK;
  }

  // Compresses `data` into `out` after what the segment wrote so far, growing it when needed;
  // `flush` is Z_NO_FLUSH, Z_SYNC_FLUSH or Z_FINISH.
  bool compress(const std::uint8_t* data, std::size_t size, int flush, std::vector<std::uint8_t>& out) {
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      if (out.size() - written_ < kFeedBytes) out.resize(std::max(out.size() * 2, written_ + kFeedBytes));
      stream_.next_out = out.data() + written_;
      stream_.avail_out = static_cast<uInt>(out.size() - written_);
      const int result = deflate(&stream_, flush);
      written_ = out.size() - stream_.avail_out;
      if (result == Z_STREAM_ERROR) return false;
      if (flush == Z_FINISH ? result == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out != 0) return true;
    }
  }

  // Bytes the segment wrote to `out`.
  std::size_t written() const { return written_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
  std::size_t written_ = 0;
};

struct SegmentPlan {
  std::uint32_t height = 0;
  std::uint32_t rows_per_segment = 0;
  std::uint32_t window_rows = 0;  // rows whose filtered bytes hold the 32 KiB window
};

// Filters and compresses the consecutive segments [first_segment, end_segment) on one thread.
// A segment after another of the same thread takes its window from that segment's bytes;
// the first filters the rows before it once more, so that no segment waits for another.
void compress_segments(const RowSource& rows, const SegmentPlan& plan, std::uint32_t first_segment,
                       std::uint32_t end_segment, std::vector<Segment>& segments) {
  const std::size_t filtered_row = rows.row_bytes() + 1;
  const std::size_t feed_rows = std::max<std::size_t>(1, kFeedBytes / filtered_row);
  RowFilter filter(rows, plan.height);
  Deflater deflater;
  std::vector<std::uint8_t> filtered(std::max(plan.rows_per_segment, plan.window_rows) * filtered_row + kPngRowPadding);
  std::vector<std::uint8_t> compressed;
  std::size_t filled = 0;  // filtered bytes in `filtered`: those just before the next segment
  for (std::uint32_t s = first_segment; s < end_segment; ++s) {
    const std::uint32_t first = s * plan.rows_per_segment;
    const std::uint32_t end = std::min(plan.height, first + plan.rows_per_segment);
    if (s == first_segment) {
      const std::uint32_t from = first - std::min(first, plan.window_rows);
      filter.start_at(from);
      for (std::uint32_t y = from; y < first; ++y, filled += filtered_row) filter.filter(y, filtered.data() + filled);
    }
    const std::size_t window = std::min(filled, kWindowBytes);
    if (!deflater.start(filtered.data() + filled - window, window)) return;

    Segment& segment = segments[s];
    filled = 0;
    for (std::uint32_t y = first; y < end;) {
      const std::size_t piece = filled;
      for (const std::uint32_t stop = static_cast<std::uint32_t>(std::min<std::size_t>(end, y + feed_rows)); y < stop;
           ++y, filled += filtered_row) {
        filter.filter(y, filtered.data() + filled);
      }
      const int flush = y < end ? Z_NO_FLUSH : end == plan.height ? Z_FINISH : Z_SYNC_FLUSH;
      segment.adler = adler32(segment.adler, filtered.data() + piece, static_cast<uInt>(filled - piece));
      if (!deflater.compress(filtered.data() + piece, filled - piece, flush, compressed)) return;
    }
    segment.length = filled;
    segment.compressed.assign(compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(deflater.written()));
    segment.ok = true;
  }
}

}  // namespace

Result<std::vector<std::uint8_t>> png_image_data(const Picture& picture, PixelKind out_kind, unsigned threads) {
  const RowSource rows(picture, out_kind);
  const std::size_t filtered_row = rows.row_bytes() + 1;
  SegmentPlan plan;
  plan.height = picture.height();
  plan.rows_per_segment = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(kPngSegmentBytes / filtered_row, 1, std::numeric_limits<std::uint32_t>::max()));
  plan.window_rows = static_cast<std::uint32_t>((kWindowBytes + filtered_row - 1) / filtered_row);
  const std::uint32_t segment_count = (plan.height + plan.rows_per_segment - 1) / plan.rows_per_segment;

  std::vector<Segment> segments(segment_count);
  run_row_bands(segment_count, std::min<std::uint32_t>(std::max(threads, 1u), segment_count),
                [&](std::uint32_t first_segment, std::uint32_t end_segment) {
                  compress_segments(rows, plan, first_segment, end_segment, segments);
                });

  std::size_t total = 2 + 4;
  for (const Segment& segment : segments) total += segment.compressed.size();
  std::vector<std::uint8_t> stream;
  stream.reserve(total);
  // zlib header: deflate, 32 KiB window, default level
  stream.push_back(0x78);
  stream.push_back(0x9C);
  uLong adler = 1;
  for (const Segment& segment : segments) {
    if (!segment.ok) return AppError::image(ImageLibError{"Insufficient memory", {}, false});
    stream.insert(stream.end(), segment.compressed.begin(), segment.compressed.end());
    adler = adler32_combine(adler, segment.adler, static_cast<z_off_t>(segment.length));
  }
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<std::uint8_t>((adler >> shift) & 0xFF));
  return stream;
}

}  // namespace korvane
