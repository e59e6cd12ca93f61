/*
 * Encodes a picture as AVIF with libavif and the AOM codec. The colour conversion is done here
 * rather than by the library: encode_avif() allocates full-resolution Y, Cb and Cr planes, plus
 * alpha if the picture needs it, and one of two fill functions writes them in parallel bands of
 * rows. The encoder then turns the planes into a file in memory, and metadata is added to the
 * finished bytes as a separate last step.
 */
#include "converter/encode/avif_encoder.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include <avif/avif.h>

#include "converter/encode/avif_metadata.h"
#include "converter/encode/avif_settings.h"
#include "converter/encode/rgb8_to_ycbcr.h"
#include "converter/pixels/row_bands.h"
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

// Owns the encoder's output buffer, so an early return after a failed write still frees whatever
// was written.
struct RwData {
  avifRWData data = AVIF_DATA_EMPTY;
  ~RwData() { avifRWDataFree(&data); }
};

// Joins the general result text with the encoder's own detail when there is one, as "result:
// detail". The text is copied, so it outlives the encoder that holds the diagnostics.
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

// Row strides are in bytes even for 10-bit planes, so the offset is applied to the byte pointer
// and callers cast the result to 16-bit samples afterwards.
std::uint8_t* plane_row(const avifImage& image, int channel, std::uint32_t y) {
  return image.yuvPlanes[channel] + std::size_t{y} * image.yuvRowBytes[channel];
}

// Fills 10-bit Y, Cb, Cr (and alpha) planes from 16-bit RGB(A) samples, in bands of rows.
void fill_ten_bit_planes(const Picture& picture, bool alpha, avifImage& image, unsigned threads) {
  const PixelKind staging_kind = alpha ? PixelKind::Rgba16 : PixelKind::Rgb16;
  const std::uint32_t channels = channel_count(staging_kind);
  const std::uint32_t width = picture.width();
  for_each_row_band(picture.height(), width, threads, [&](std::uint32_t first, std::uint32_t end) {
    // Each band has its own staging row, so bands running at the same time share no scratch
    // memory. It stays empty when the picture already has the staging layout.
    std::vector<std::uint16_t> staging;
    if (picture.kind() != staging_kind) staging.resize(std::size_t{width} * channels);
    for (std::uint32_t y = first; y < end; ++y) {
      const std::uint16_t* src = reinterpret_cast<const std::uint16_t*>(picture.row(y));
      if (picture.kind() != staging_kind) {
        convert_pixel_row(picture.kind(), picture.row(y), width, staging_kind,
                          reinterpret_cast<std::uint8_t*>(staging.data()));
        src = staging.data();
      }
      auto* py = reinterpret_cast<std::uint16_t*>(plane_row(image, AVIF_CHAN_Y, y));
      auto* pu = reinterpret_cast<std::uint16_t*>(plane_row(image, AVIF_CHAN_U, y));
      auto* pv = reinterpret_cast<std::uint16_t*>(plane_row(image, AVIF_CHAN_V, y));
      auto* pa = alpha ? reinterpret_cast<std::uint16_t*>(image.alphaPlane + std::size_t{y} * image.alphaRowBytes)
                       : nullptr;
      // The source advances by 3 or 4 samples per pixel while each plane advances by one, as
      // chroma is not subsampled.
      for (std::uint32_t x = 0; x < width; ++x, src += channels) {
        const YCbCr10 v = rgb16_to_ycbcr10(src[0], src[1], src[2]);
        py[x] = v.y;
        pu[x] = v.cb;
        pv[x] = v.cr;
        if (pa != nullptr) pa[x] = alpha16_to_10(src[3]);
      }
    }
  });
}

// Fills the planes (8 or 10 bits, as the image says) from 8-bit RGB(A) samples, in bands of
// rows, exactly as the AVIF library's own conversion would. Rgb8 and Rgba8 rows are read in
// place (an opaque Rgba8 picture's alpha is not read); other kinds are converted row by row.
void fill_eight_bit_planes(const Picture& picture, bool alpha, avifImage& image, unsigned threads) {
  const PixelKind wanted = alpha ? PixelKind::Rgba8 : PixelKind::Rgb8;
  const bool in_place = picture.kind() == wanted || picture.kind() == PixelKind::Rgba8;
  // The step between pixels follows the rows really read. An opaque Rgba8 picture wants Rgb8 but
  // is read in place, so the step must be 4; with 3, the colours would drift out of line after the
  // first pixel.
  const unsigned channels = channel_count(in_place ? picture.kind() : wanted);
  const std::uint32_t width = picture.width();
  const unsigned depth = image.depth;
  for_each_row_band(picture.height(), width, threads, [&](std::uint32_t first, std::uint32_t end) {
    std::vector<std::uint8_t> staging(in_place ? 0 : std::size_t{width} * channels);
    for (std::uint32_t y = first; y < end; ++y) {
      const std::uint8_t* src = picture.row(y);
      if (!in_place) {
        convert_pixel_row(picture.kind(), src, width, wanted, staging.data());
        src = staging.data();
      }
      const YcbcrRow out{plane_row(image, AVIF_CHAN_Y, y), plane_row(image, AVIF_CHAN_U, y),
                         plane_row(image, AVIF_CHAN_V, y),
                         alpha ? image.alphaPlane + std::size_t{y} * image.alphaRowBytes : nullptr};
      rgb8_row_to_ycbcr(src, channels, width, depth, out);
    }
  });
}

}  // namespace

Result<EncodedOutput> encode_avif(const Picture& picture, std::uint8_t quality, std::uint8_t speed,
                                  bool ten_bit, const EncodeMetadata& metadata,
                                  EncoderThreads threads) {
  const std::uint32_t width = picture.width();
  const std::uint32_t height = picture.height();
  KV_TRY(check_not_empty(width, height, "AVIF"));
  KV_TRY(check_max_side(width, height, kAvifMaxSide, "AVIF", "Choose a smaller size."));

  // Decided by content, not by kind: an opaque picture gets no alpha plane even if its pixels have
  // an alpha channel. Allocation and filling must both use this one answer, or the fill would
  // write to a plane that does not exist.
  const bool alpha = image_has_transparency(picture);
  ImagePtr image(avifImageCreate(width, height, ten_bit ? 10 : 8, AVIF_PIXEL_FORMAT_YUV444));
  if (!image) return encoder_failure(AVIF_RESULT_OUT_OF_MEMORY);
  // These tags describe the samples computed by the fill functions. The library encodes the planes
  // as given, so changing the range or matrix here without changing the conversion would shift the
  // colours.
  image->yuvRange = AVIF_RANGE_FULL;
  image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
  image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  image->alphaPremultiplied = AVIF_FALSE;

  // The same thread share serves the plane filling and then the encoder, which run one after the
  // other.
  const unsigned share = threads.per_encoder();
  const avifResult allocated = avifImageAllocatePlanes(image.get(), alpha ? AVIF_PLANES_ALL : AVIF_PLANES_YUV);
  if (allocated != AVIF_RESULT_OK) return encoder_failure(allocated);
  try {
    // Ten-bit output from 8-bit samples takes the other branch, where the image's depth makes the
    // conversion produce 10-bit planes directly. Deep samples with 8-bit output go there too and
    // are first reduced to 8 bits.
    if (ten_bit && is_deep(picture.kind())) {
      fill_ten_bit_planes(picture, alpha, *image, share);
    } else {
      fill_eight_bit_planes(picture, alpha, *image, share);
    }
  } catch (const std::bad_alloc&) {
    // Staging rows are allocated during filling; running out of memory there becomes an ordinary
    // error result like the library's own failures.
    return encoder_failure(AVIF_RESULT_OUT_OF_MEMORY);
  }

  EncoderPtr encoder(avifEncoderCreate());
  if (!encoder) return encoder_failure(AVIF_RESULT_OUT_OF_MEMORY);
  encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
  encoder->maxThreads = aom_encoder_threads(share);
  const AvifTileLayout tiles = avif_tile_layout(width, height);
  encoder->tileRowsLog2 = tiles.rowsLog2;
  encoder->tileColsLog2 = tiles.colsLog2;
  encoder->speed = avif_speed(speed);
  // The quality is mapped to a quantizer and then to the codec's step. Setting minimum and maximum
  // to the same step leaves the encoder no range to vary it in, and alpha gets its own step from
  // its own quality mapping.
  const int step = aom_quantizer_step(avif_quantizer_for_quality(avif_quality(quality)));
  const int alpha_step = aom_quantizer_step(avif_quantizer_for_quality(avif_alpha_quality(quality)));
  encoder->minQuantizer = step;
  encoder->maxQuantizer = step;
  encoder->minQuantizerAlpha = alpha_step;
  encoder->maxQuantizerAlpha = alpha_step;

  RwData output;
  const avifResult written = avifEncoderWrite(encoder.get(), image.get(), &output.data);
  // The diagnostics live inside the encoder, so they have to be read before it is released.
  if (written != AVIF_RESULT_OK) return encoder_failure(written, &encoder->diag);
  // The planes and the encoder are no longer needed once the output exists, and releasing them
  // first keeps them from adding to the memory used by the copy below.
  image.reset();
  encoder.reset();

  std::vector<std::uint8_t> bytes(output.data.data, output.data.data + output.data.size);
  // Frees the library's buffer before metadata is added. It also resets the struct to empty, so
  // the destructor's second call has nothing left to free.
  avifRWDataFree(&output.data);
  if (!given(metadata.exif) && !given(metadata.icc) && !given(metadata.xmp) && !given(metadata.iptc)) {
    return EncodedOutput{std::move(bytes)};
  }
  return add_avif_metadata(std::move(bytes), given(metadata.exif), given(metadata.icc),
                           given(metadata.xmp));
}

}  // namespace korvane
