/*
 * Decodes the first frame of a WebP file held entirely in memory. The opening function reads the
 * file and runs open(), which parses the container, checks the frame against the canvas, picks the
 * pixel kind and collects the metadata chunks. A later read_picture() decodes the frame's
 * compressed bytes directly into its place in the output picture. It relies on the geometry and
 * pointers stored by open(), so open() has to succeed first.
 */
#include "converter/decode/webp_decoder.h"

#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "converter/decode/decoder_errors.h"
#include "converter/decode/exif_orientation.h"
#include "converter/decode/stored_metadata_decoder.h"

namespace korvane {

namespace {

const char* status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK: return "ok";
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "decoding suspended";
    case VP8_STATUS_USER_ABORT: return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data (truncated file)";
  }
  return "unknown error";
}

class WebpDecoder final : public StoredMetadataDecoder {
 public:
  explicit WebpDecoder(FileBytes data) : data_(std::move(data)) {}

  // The demuxer is deleted here, before the members are destroyed, so the file bytes it points to
  // are still alive.
  ~WebpDecoder() override {
    if (demux_ != nullptr) WebPDemuxDelete(demux_);
  }

  std::optional<ImageLibError> open() {
    WebPData whole{data_.data(), data_.size()};
    demux_ = WebPDemux(&whole);
    if (demux_ == nullptr) return format_error(InputFormat::WebP, "invalid or truncated WebP container");
    width_ = WebPDemuxGetI(demux_, WEBP_FF_CANVAS_WIDTH);
    height_ = WebPDemuxGetI(demux_, WEBP_FF_CANVAS_HEIGHT);
    const std::uint32_t flags = WebPDemuxGetI(demux_, WEBP_FF_FORMAT_FLAGS);
    animated_ = (flags & ANIMATION_FLAG) != 0;
    WebPIterator frame;
    // Frame numbers start at 1; libwebp takes 0 to mean the last frame.
    if (!WebPDemuxGetFrame(demux_, 1, &frame)) return format_error(InputFormat::WebP, "file holds no image");
    // The fragment points into data_, not into the iterator, so it stays valid after the iterator
    // is released.
    frame_bytes_ = frame.fragment.bytes;
    frame_size_ = frame.fragment.size;
    frame_x_ = static_cast<std::uint32_t>(frame.x_offset);
    frame_y_ = static_cast<std::uint32_t>(frame.y_offset);
    frame_w_ = static_cast<std::uint32_t>(frame.width);
    frame_h_ = static_cast<std::uint32_t>(frame.height);
    WebPDemuxReleaseIterator(&frame);
    // read_picture() writes at the frame's offset inside a canvas-sized buffer, so a frame
    // reaching past the canvas has to be refused here.
    if (width_ == 0 || height_ == 0 || frame_x_ + frame_w_ > width_ || frame_y_ + frame_h_ > height_) {
      return format_error(InputFormat::WebP, "frame lies outside the canvas");
    }
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(frame_bytes_, frame_size_, &features);
    if (status != VP8_STATUS_OK) return decode_error(status);
    // A still must fill its canvas exactly, while an animation's first frame may be smaller and
    // placed anywhere inside it.
    if (!animated_ && (static_cast<std::uint32_t>(features.width) != width_ ||
                       static_cast<std::uint32_t>(features.height) != height_)) {
      return format_error(InputFormat::WebP, "image size differs from the canvas");
    }
    // Animations get alpha even when the frame itself is opaque, because the canvas around a
    // smaller frame has to be transparent.
    kind_ = animated_ || features.has_alpha ? PixelKind::Rgba8 : PixelKind::Rgb8;
    icc_ = chunk("ICCP");
    exif_ = chunk("EXIF");
    if (exif_) {
      strip_exif_prefix(*exif_);
      // The prefix is stripped in place after chunk() made its block, so the changed bytes go
      // through MetadataBundle::block again.
      exif_ = MetadataBundle::block(std::move(*exif_));
    }
    xmp_ = chunk("XMP ");
    return std::nullopt;
  }

  bool animated() const { return animated_; }

  std::uint32_t width() const override { return width_; }
  std::uint32_t height() const override { return height_; }
  PixelKind colour_type() const override { return kind_; }

  std::optional<ImageLibError> set_limits(const DecoderLimits& limits) override {
    return check_size_limits(limits, width_, height_);
  }

  std::optional<ImageLibError> read_picture(Picture& out) override {
    const bool covers = frame_x_ == 0 && frame_y_ == 0 && frame_w_ == width_ && frame_h_ == height_;
    // A zeroed picture is needed only when the frame leaves part of the canvas unwritten; those
    // pixels then stay transparent black.
    out = covers ? Picture(kind_, width_, height_) : Picture::zeroed(kind_, width_, height_);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return format_error(InputFormat::WebP, "library version mismatch");
    config.options.use_threads = 0;  // batches already run one decode per core
    config.output.colorspace = kind_ == PixelKind::Rgba8 ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    const std::size_t stride = out.row_bytes();
    // For a 100 x 80 Rgba8 canvas with 400-byte rows and a frame at (10, 20), decoding starts at
    // 400 * 20 + 10 * 4 = 8040. The stride stays that of the full canvas, so each frame row lands
    // under the previous one, and the size passed on is what remains, 32000 - 8040 = 23960.
    const std::size_t offset = stride * frame_y_ + std::size_t{frame_x_} * channel_count(kind_);
    config.output.u.RGBA.rgba = out.data() + offset;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = out.byte_size() - offset;
    const VP8StatusCode status = WebPDecode(frame_bytes_, frame_size_, &config);
    // The pixels are marked as external memory, so this leaves the picture's buffer alone. It
    // comes before the status check so that it runs on failure too.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return decode_error(status);
    return std::nullopt;
  }

 private:
  static ImageLibError decode_error(VP8StatusCode status) {
    if (status == VP8_STATUS_OUT_OF_MEMORY) return out_of_memory_error();
    return format_error(InputFormat::WebP, status_text(status));
  }

  // Takes the first chunk with this four-character name, or nothing if there is none. The bytes
  // are copied, so the result depends on neither the iterator nor the demuxer.
  std::optional<ByteBlock> chunk(const char fourcc[4]) {
    WebPChunkIterator it;
    std::optional<ByteBlock> out;
    if (WebPDemuxGetChunk(demux_, fourcc, 1, &it)) {
      out = MetadataBundle::block(ByteBlock(it.chunk.bytes, it.chunk.bytes + it.chunk.size));
      WebPDemuxReleaseChunkIterator(&it);
    }
    return out;
  }

  // Must stay unchanged for the decoder's lifetime: demux_ and frame_bytes_ both point into it.
  FileBytes data_;
  WebPDemuxer* demux_ = nullptr;
  std::uint32_t width_ = 0, height_ = 0;
  bool animated_ = false;
  const std::uint8_t* frame_bytes_ = nullptr;
  std::size_t frame_size_ = 0;
  std::uint32_t frame_x_ = 0, frame_y_ = 0, frame_w_ = 0, frame_h_ = 0;
  PixelKind kind_ = PixelKind::Rgb8;
};

}  // namespace

DecoderBuild open_webp_decoder(FileReader file) {
  auto bytes = read_whole_file(file);
  if (!bytes.ok()) return DecoderBuild{nullptr, io_decode_error(bytes.error())};
  auto decoder = std::make_unique<WebpDecoder>(std::move(bytes).value());
  if (auto error = decoder->open()) return DecoderBuild{nullptr, std::move(*error)};
  // Read before the return, since the braces are evaluated left to right and decoder is already
  // moved from by the time the last field is set.
  const bool animated = decoder->animated();
  return DecoderBuild{std::move(decoder), {}, animated};
}

}  // namespace korvane
