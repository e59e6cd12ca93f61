#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "converter/errors/app_error.h"
#include "converter/picture/picture.h"

namespace korvane {

// Ceilings a decoder must honour while reading the picture.
struct DecoderLimits {
  std::uint64_t max_alloc = 0;  // bytes the decoder may allocate besides the picture itself
  std::optional<std::uint32_t> max_width;
  std::optional<std::uint32_t> max_height;
};

// A decoder of one opened file, behind the interface every format shares. Errors are the
// decoder's own (`ImageLibError`); the caller turns them into user texts.
class FormatDecoder {
 public:
  virtual ~FormatDecoder() = default;

  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
  // The kind the picture is read into, and the kind of the stored data.
  virtual PixelKind colour_type() const = 0;
  virtual PixelKind original_colour_type() const { return colour_type(); }
  // Metadata blocks; absent when missing, empty or unreadable.
  virtual std::optional<ByteBlock> icc_profile() { return std::nullopt; }
  virtual std::optional<ByteBlock> exif() { return std::nullopt; }
  virtual std::optional<ByteBlock> xmp() { return std::nullopt; }
  virtual std::optional<ByteBlock> iptc() { return std::nullopt; }
  // EXIF orientation 1..8, or 0 when there is none.
  virtual std::uint8_t orientation() { return 0; }
  // Bytes of the decoded picture (width × height × bytes per pixel), saturating.
  virtual std::uint64_t total_bytes() const {
    return picture_byte_size(colour_type(), width(), height());
  }
  // Decoders that can read a picture at a fraction of its size for a fraction of the work
  // (JPEG) take the smallest such fraction whose sides are still at least `min_width` ×
  // `min_height` (stored orientation); width() and height() then give the reduced sides.
  // Others decode in full. Called before set_limits, at most once.
  virtual void reduce_to_cover(std::uint32_t /*min_width*/, std::uint32_t /*min_height*/) {}
  virtual std::optional<ImageLibError> set_limits(const DecoderLimits& limits) = 0;
  // Reads the picture (once); `out` receives a picture of colour_type() and the dimensions.
  virtual std::optional<ImageLibError> read_picture(Picture& out) = 0;
  // Reads the picture (once) already turned to an EXIF orientation (1..8, 0 = none).
  // Decoders that produce rows one by one override this to place each row where it belongs,
  // so no second whole-picture buffer is needed; the default reads, then turns.
  virtual std::optional<ImageLibError> read_picture_oriented(Picture& out, std::uint8_t orientation);
  // Whether the data broke off before its end, when the decoder already knows it (JPEG holds
  // the whole file); nullopt when the caller has to find out itself.
  virtual std::optional<bool> data_truncated() const { return std::nullopt; }
};

// The too-large error ("Image size exceeds limit") when the picture is wider or taller than
// the limits allow, else nothing.
std::optional<ImageLibError> check_size_limits(const DecoderLimits& limits, std::uint32_t width,
                                               std::uint32_t height);

// A decoder, or the decoder's error when it could not be built.
struct DecoderBuild {
  std::unique_ptr<FormatDecoder> decoder;
  ImageLibError error;  // meaningful when decoder is null
  bool multi_frame = false;  // an animated file whose first frame is decoded
};

}  // namespace korvane
