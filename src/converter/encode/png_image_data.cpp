#include "converter/encode/png_image_data.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "converter/picture/pixel_conversion.h"
#include "converter/pixels/row_bands.h"

namespace korvane {
namespace {

constexpr std::size_t kWindowBytes = 32768;
constexpr int kCompressionLevel = 6;

enum : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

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
    if (picture_.kind() == out_kind_) {
      std::memcpy(out, picture_.row(y), row_bytes_);
    } else {
      convert_pixel_row(picture_.kind(), picture_.row(y), picture_.width(), out_kind_, out);
    }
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

std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// The byte's distance from 0 taken as a signed value: what the filter choice adds up.
inline std::uint32_t magnitude(std::uint8_t v) { return v < 128 ? v : 256u - v; }

// Writes the filtered row for one filter type into `out` (row_bytes long) and answers the
// sum of its magnitudes, giving up (answering `limit`) once the sum reaches `limit`: such a
// row can no longer be the smallest. `prior` is the raw row above (zeros for the first row).
template <typename Predict>
std::uint64_t filter_row(const std::uint8_t* row, std::size_t length, std::size_t bpp, std::uint8_t* out,
                         std::uint64_t limit, Predict&& predict) {
  std::uint64_t sum = 0;
  std::size_t i = 0;
  // In steps of a few hundred bytes between looks at the limit.
  while (i < length) {
    const std::size_t stop = std::min(length, i + 256);
    for (; i < stop; ++i) {
      out[i] = static_cast<std::uint8_t>(row[i] - predict(i, i >= bpp));
      sum += magnitude(out[i]);
    }
    if (sum >= limit) return limit;
  }
  return sum;
}

std::uint64_t apply_filter(std::uint8_t type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t length,
                           std::size_t bpp, std::uint8_t* out, std::uint64_t limit) {
  switch (type) {
    case kNone:
      return filter_row(row, length, bpp, out, limit, [](std::size_t, bool) { return 0; });
    case kSub:
      return filter_row(row, length, bpp, out, limit,
                        [&](std::size_t i, bool has_left) { return has_left ? row[i - bpp] : 0; });
    case kUp:
      return filter_row(row, length, bpp, out, limit, [&](std::size_t i, bool) { return prior[i]; });
    case kAverage:
      return filter_row(row, length, bpp, out, limit,
                        [&](std::size_t i, bool has_left) { return ((has_left ? row[i - bpp] : 0) + prior[i]) / 2; });
    case kPaeth:
      return filter_row(row, length, bpp, out, limit, [&](std::size_t i, bool has_left) {
        return has_left ? paeth(row[i - bpp], prior[i], prior[i - bpp]) : prior[i];
      });
  }
  return limit;
}

// Filters rows [first, end) into `out`, each row's filter type byte first.
void filter_rows(const RowSource& rows, std::uint32_t first, std::uint32_t end, std::vector<std::uint8_t>& out) {
  const std::size_t length = rows.row_bytes();
  const std::size_t bpp = rows.pixel_bytes();
  std::vector<std::uint8_t> prior(length, 0), current(length), trial(length), best(length);
  if (first > 0) rows.read(first - 1, prior.data());
  out.reserve(out.size() + (length + 1) * (end - first));
  for (std::uint32_t y = first; y < end; ++y) {
    rows.read(y, current.data());
    std::uint8_t best_type = kNone;
    std::uint64_t best_sum = std::numeric_limits<std::uint64_t>::max();
    for (std::uint8_t type = kNone; type <= kPaeth; ++type) {
      const std::uint64_t sum = apply_filter(type, current.data(), prior.data(), length, bpp, trial.data(), best_sum);
      if (sum < best_sum) {
        best_sum = sum;
        best_type = type;
        best.swap(trial);
      }
    }
    out.push_back(best_type);
    out.insert(out.end(), best.begin(), best.end());
    prior.swap(current);
  }
}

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
  Deflater() { ok_ = deflateInit2(&stream_, kCompressionLevel, Z_DEFLATED, -15, 8, Z_FILTERED) == Z_OK; }
  ~Deflater() {
    if (ok_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool compress(const std::vector<std::uint8_t>& dictionary, const std::vector<std::uint8_t>& data, bool last,
                std::vector<std::uint8_t>& out) {
    if (!ok_) return false;
    if (!dictionary.empty() &&
        deflateSetDictionary(&stream_, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK) {
      return false;
    }
    out.resize(deflateBound(&stream_, static_cast<uLong>(data.size())) + 16);
    stream_.next_in = const_cast<Bytef*>(data.data());
    stream_.avail_in = static_cast<uInt>(data.size());
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || stream_.avail_in != 0) return false;
    out.resize(out.size() - stream_.avail_out);
    return true;
  }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

Segment compress_segment(const RowSource& rows, std::uint32_t first, std::uint32_t end, std::uint32_t height,
                         std::uint32_t rows_before_for_window) {
  Segment segment;
  // The window: the filtered rows just before this segment, filtered again here so that no
  // segment waits for another.
  std::vector<std::uint8_t> dictionary;
  if (first > 0) {
    const std::uint32_t from = first - std::min(first, rows_before_for_window);
    filter_rows(rows, from, first, dictionary);
    if (dictionary.size() > kWindowBytes) dictionary.erase(dictionary.begin(), dictionary.end() - kWindowBytes);
  }
  std::vector<std::uint8_t> filtered;
  filter_rows(rows, first, end, filtered);
  segment.length = filtered.size();
  segment.adler = adler32(1, filtered.data(), static_cast<uInt>(filtered.size()));
  Deflater deflater;
  segment.ok = deflater.compress(dictionary, filtered, end == height, segment.compressed);
  return segment;
}

}  // namespace

Result<std::vector<std::uint8_t>> png_image_data(const Picture& picture, PixelKind out_kind, unsigned threads) {
  const RowSource rows(picture, out_kind);
  const std::uint32_t height = picture.height();
  const std::size_t filtered_row = rows.row_bytes() + 1;
  const auto rows_per_segment =
      static_cast<std::uint32_t>(std::clamp<std::size_t>(kPngSegmentBytes / filtered_row, 1, std::numeric_limits<std::uint32_t>::max()));
  const auto window_rows = static_cast<std::uint32_t>((kWindowBytes + filtered_row - 1) / filtered_row);
  const std::uint32_t segment_count = (height + rows_per_segment - 1) / rows_per_segment;

  std::vector<Segment> segments(segment_count);
  run_row_bands(segment_count, std::min<std::uint32_t>(std::max(threads, 1u), segment_count),
                [&](std::uint32_t first_segment, std::uint32_t end_segment) {
                  for (std::uint32_t s = first_segment; s < end_segment; ++s) {
                    const std::uint32_t first = s * rows_per_segment;
                    const std::uint32_t end = std::min(height, first + rows_per_segment);
                    segments[s] = compress_segment(rows, first, end, height, window_rows);
                  }
                });

  std::vector<std::uint8_t> stream = {0x78, 0x9C};  // zlib header: deflate, 32 KiB window, default level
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
