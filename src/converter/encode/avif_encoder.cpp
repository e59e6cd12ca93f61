#include "converter/encode/avif_encoder.h"

#include <memory>
#include <string>
#include <vector>

#include <avif/avif.h>

#include "converter/encode/avif_metadata.h"
#include "converter/encode/avif_settings.h"
#include "converter/picture/pixel_conversion.h"

namespace korvane {

namespace {

struct ImageDeleter {
  void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct EncoderDeleter {
  void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};
using ImagePtr = std::unique_ptr<avifImage, ImageDeleter>;
using EncoderPtr = std::unique_ptr<avifEncoder, EncoderDeleter>;

struct RwData {
  avifRWData data = AVIF_DATA_EMPTY;
  ~RwData() { avifRWDataFree(&data); }
};

std::string encoder_text(avifResult result, const avifDiagnostics* diag) {
  std::string text = avifResultToString(result);
  if (diag != nullptr && diag->error[0] != '\0') {
    text += ": ";
    text += diag->error;
  }
  return text;
}

AppError encoder_failure(avifResult result, const avifDiagnostics* diag = nullptr) {
  return avif_error_context(encoder_text(result, diag));
}

bool is_deep(PixelKind kind) { return sample_type(kind) != SampleType::U8; }

// Fills 10-bit Y, Cb, Cr (and alpha) planes from 16-bit RGB(A) samples, row by row.
void fill_ten_bit_planes(const Picture& picture, bool alpha, avifImage& image) {
  const PixelKind staging_kind = alpha ? PixelKind::Rgba16 : PixelKind::Rgb16;
  const std::uint32_t channels = channel_count(staging_kind);
  const std::uint32_t width = picture.width();
  std::vector<std::uint16_t> staging;
  if (picture.kind() != staging_kind) staging.resize(std::size_t{width} * channels);
  for (std::uint32_t y = 0; y < picture.height(); ++y) {
    const std::uint16_t* src = reinterpret_cast<const std::uint16_t*>(picture.row(y));
    if (picture.kind() != staging_kind) {
      convert_pixel_row(picture.kind(), picture.row(y), width, staging_kind,
                        reinterpret_cast<std::uint8_t*>(staging.data()));
      src = staging.data();
    }
    auto* py = reinterpret_cast<std::uint16_t*>(image.yuvPlanes[AVIF_CHAN_Y] + std::size_t{y} * image.yuvRowBytes[AVIF_CHAN_Y]);
    auto* pu = reinterpret_cast<std::uint16_t*>(image.yuvPlanes[AVIF_CHAN_U] + std::size_t{y} * image.yuvRowBytes[AVIF_CHAN_U]);
    auto* pv = reinterpret_cast<std::uint16_t*>(image.yuvPlanes[AVIF_CHAN_V] + std::size_t{y} * image.yuvRowBytes[AVIF_CHAN_V]);
    auto* pa = alpha ? reinterpret_cast<std::uint16_t*>(image.alphaPlane + std::size_t{y} * image.alphaRowBytes)
                     : nullptr;
    for (std::uint32_t x = 0; x < width; ++x, src += channels) {
      const YCbCr10 v = rgb16_to_ycbcr10(src[0], src[1], src[2]);
      py[x] = v.y;
      pu[x] = v.cb;
      pv[x] = v.cr;
      if (pa != nullptr) pa[x] = alpha16_to_10(src[3]);
    }
  }
}

}  // namespace

Result<EncodedOutput> encode_avif(const Picture& picture, std::uint8_t quality, std::uint8_t speed,
                                  bool ten_bit, const EncodeMetadata& metadata,
                                  EncoderThreads threads) {
  const std::uint32_t width = picture.width();
  const std::uint32_t height = picture.height();
  KV_TRY(check_not_empty(width, height, "AVIF"));
  KV_TRY(check_max_side(width, height, kAvifMaxSide, "AVIF", "Choose a smaller size."));

  const bool alpha = image_has_transparency(picture);
  ImagePtr image(avifImageCreate(width, height, ten_bit ? 10 : 8, AVIF_PIXEL_FORMAT_YUV444));
  if (!image) return encoder_failure(AVIF_RESULT_OUT_OF_MEMORY);
  image->yuvRange = AVIF_RANGE_FULL;
  image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
  image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  image->alphaPremultiplied = AVIF_FALSE;

  if (ten_bit && is_deep(picture.kind())) {
    const avifResult allocated =
        avifImageAllocatePlanes(image.get(), alpha ? AVIF_PLANES_ALL : AVIF_PLANES_YUV);
    if (allocated != AVIF_RESULT_OK) return encoder_failure(allocated);
    fill_ten_bit_planes(picture, alpha, *image);
  } else {
    // 8-bit samples for the encoder's own conversion; Rgb8 and Rgba8 are borrowed (an opaque
    // Rgba8 picture with its alpha ignored), every other kind converted once.
    const PixelKind wanted = alpha ? PixelKind::Rgba8 : PixelKind::Rgb8;
    const Picture* samples = &picture;
    Picture converted;
    bool ignore_alpha = false;
    if (picture.kind() == PixelKind::Rgba8 && !alpha) {
      ignore_alpha = true;
    } else if (picture.kind() != wanted) {
      converted = convert_pixel_kind(picture, wanted);
      samples = &converted;
    }
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.depth = 8;
    rgb.format = samples->kind() == PixelKind::Rgba8 ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    rgb.ignoreAlpha = ignore_alpha ? AVIF_TRUE : AVIF_FALSE;
    rgb.alphaPremultiplied = AVIF_FALSE;
    rgb.pixels = const_cast<std::uint8_t*>(samples->u8());
    rgb.rowBytes = static_cast<std::uint32_t>(samples->row_bytes());
    const avifResult converted_ok = avifImageRGBToYUV(image.get(), &rgb);
    if (converted_ok != AVIF_RESULT_OK) return encoder_failure(converted_ok);
  }

  EncoderPtr encoder(avifEncoderCreate());
  if (!encoder) return encoder_failure(AVIF_RESULT_OUT_OF_MEMORY);
  const std::uint32_t encoder_threads = threads.per_encoder();
  encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
  encoder->maxThreads = static_cast<int>(encoder_threads);
  // Threads only help an AV1 encoder across tiles; the tiling follows the budget and size.
  encoder->autoTiling = encoder_threads > 1 ? AVIF_TRUE : AVIF_FALSE;
  encoder->speed = avif_speed(speed);
  const int step = aom_quantizer_step(avif_quantizer_for_quality(avif_quality(quality)));
  const int alpha_step = aom_quantizer_step(avif_quantizer_for_quality(avif_alpha_quality(quality)));
  encoder->minQuantizer = step;
  encoder->maxQuantizer = step;
  encoder->minQuantizerAlpha = alpha_step;
  encoder->maxQuantizerAlpha = alpha_step;

  RwData output;
  const avifResult written = avifEncoderWrite(encoder.get(), image.get(), &output.data);
  if (written != AVIF_RESULT_OK) return encoder_failure(written, &encoder->diag);
  image.reset();
  encoder.reset();

  std::vector<std::uint8_t> bytes(output.data.data, output.data.data + output.data.size);
  avifRWDataFree(&output.data);
  if (!given(metadata.exif) && !given(metadata.icc) && !given(metadata.xmp) && !given(metadata.iptc)) {
    return EncodedOutput{std::move(bytes)};
  }
  return add_avif_metadata(std::move(bytes), given(metadata.exif), given(metadata.icc),
                           given(metadata.xmp));
}

}  // namespace korvane
