#include "converter/encode/webp_encoder.h"

#include <array>

#include <webp/encode.h>
#include <webp/types.h>

#include "converter/encode/webp_container.h"
#include "converter/encode/webp_yuv_import.h"
#include "converter/picture/pixel_conversion.h"

namespace korvane {

namespace {

// Releases libwebp's picture and output buffer on every path.
struct WebpResources {
  WebPPicture picture{};
  WebPMemoryWriter writer{};
  bool picture_ready = false;
  ~WebpResources() {
    if (picture_ready) WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
  }
};

AppError webp_failure(int code) { return error_webp_encoding_failed(webp_error_name(code)); }

}  // namespace

float webp_quality(std::uint8_t quality, bool lossless) {
  if (lossless) return 75.0f;
  return static_cast<float>(quality > 100 ? 100 : quality);
}

const char* webp_error_name(int code) {
  static constexpr std::array<const char*, 12> kNames = {
      "VP8_ENC_OK",
      "VP8_ENC_ERROR_OUT_OF_MEMORY",
      "VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY",
      "VP8_ENC_ERROR_NULL_PARAMETER",
      "VP8_ENC_ERROR_INVALID_CONFIGURATION",
      "VP8_ENC_ERROR_BAD_DIMENSION",
      "VP8_ENC_ERROR_PARTITION0_OVERFLOW",
      "VP8_ENC_ERROR_PARTITION_OVERFLOW",
      "VP8_ENC_ERROR_BAD_WRITE",
      "VP8_ENC_ERROR_FILE_TOO_BIG",
      "VP8_ENC_ERROR_USER_ABORT",
      "VP8_ENC_ERROR_LAST"};
  if (code >= 0 && code < static_cast<int>(kNames.size())) return kNames[static_cast<std::size_t>(code)];
  return "VP8_ENC_ERROR_LAST";
}

Result<EncodedOutput> encode_webp(const Picture& picture, std::uint8_t quality, bool lossless,
                                  const EncodeMetadata& metadata, EncoderThreads threads) {
  const std::uint32_t width = picture.width();
  const std::uint32_t height = picture.height();
  KV_TRY(check_not_empty(width, height, "WebP"));
  KV_TRY(check_max_side(width, height, kWebpMaxSide, "WebP",
                        "Choose a smaller size or a different output format."));

  // 8-bit RGBA only when some pixel is not opaque. An opaque Rgba8 picture is imported as it
  // is: its alpha, opaque everywhere, gives the same picture as an RGB copy would.
  const bool transparent = image_has_transparency(picture);
  const Picture* samples = &picture;
  Picture converted;
  bool import_rgba = false;
  if (transparent || picture.kind() == PixelKind::Rgba8) {
    import_rgba = true;
    if (picture.kind() != PixelKind::Rgba8) {
      converted = convert_pixel_kind(picture, PixelKind::Rgba8);
      samples = &converted;
    }
  } else if (picture.kind() != PixelKind::Rgb8) {
    converted = convert_pixel_kind(picture, PixelKind::Rgb8);
    samples = &converted;
  }

  WebPConfig config;
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f)) {
    return webp_failure(VP8_ENC_ERROR_INVALID_CONFIGURATION);
  }
  config.lossless = lossless ? 1 : 0;
  config.quality = webp_quality(quality, lossless);
  config.alpha_compression = lossless ? 0 : 1;
  // Threads change nothing in libwebp's output, only how long it takes.
  config.thread_level = threads.per_encoder() > 1 ? 1 : 0;
  if (!WebPValidateConfig(&config)) return webp_failure(VP8_ENC_ERROR_INVALID_CONFIGURATION);

  WebpResources res;
  if (!WebPPictureInit(&res.picture)) return webp_failure(VP8_ENC_ERROR_INVALID_CONFIGURATION);
  res.picture_ready = true;
  res.picture.width = static_cast<int>(width);
  res.picture.height = static_cast<int>(height);
  const int channels = import_rgba ? 4 : 3;
  const int stride = channels * static_cast<int>(width);
  int imported = 0;
  if (lossless) {
    // The lossless coder works on ARGB.
    res.picture.use_argb = 1;
    imported = import_rgba ? WebPPictureImportRGBA(&res.picture, samples->u8(), stride)
                           : WebPPictureImportRGB(&res.picture, samples->u8(), stride);
  } else {
    // The lossy coder works on YUV 4:2:0. Going there straight from RGB gives the very planes
    // libwebp would make from an ARGB copy, without the copy and on all the threads we may use.
    // An 8-bit source was scanned for transparency above; a converted one is scanned as libwebp
    // would scan it, in 8 bits (16-bit alpha just below opaque becomes 255).
    const bool alpha = import_rgba && (samples == &picture ? transparent : image_has_transparency(*samples));
    imported = import_rgb_to_webp_yuv(res.picture, samples->u8(), static_cast<unsigned>(channels),
                                      static_cast<std::size_t>(stride), alpha, threads.per_encoder());
  }
  if (!imported) {
    const int code = res.picture.error_code != VP8_ENC_OK ? res.picture.error_code
                                                          : VP8_ENC_ERROR_OUT_OF_MEMORY;
    return webp_failure(code);
  }
  converted = Picture();  // libwebp holds its own copy now

  WebPMemoryWriterInit(&res.writer);
  res.picture.writer = WebPMemoryWrite;
  res.picture.custom_ptr = &res.writer;
  if (!WebPEncode(&config, &res.picture)) return webp_failure(res.picture.error_code);
  WebPPictureFree(&res.picture);
  res.picture_ready = false;

  std::vector<std::uint8_t> encoded(res.writer.mem, res.writer.mem + res.writer.size);
  return add_webp_metadata(std::move(encoded), width, height, metadata);
}

}  // namespace korvane
