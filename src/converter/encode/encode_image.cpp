/*
 * Hands the picture to the encoder of the chosen output format, passing only the options that
 * encoder takes, and returns its result or error unchanged.
 */
#include "converter/encode/encode_image.h"

#include "converter/encode/avif_encoder.h"
#include "converter/encode/jpeg_encoder.h"
#include "converter/encode/png_encoder.h"
#include "converter/encode/webp_encoder.h"

namespace korvane {

Result<EncodedOutput> encode_image(const Picture& picture, const ConversionOptions& options,
                                   const EncodeMetadata& metadata, bool ten_bit,
                                   EncoderThreads threads) {
  switch (options.format) {
    case OutputFormat::Avif:
      return encode_avif(picture, options.quality, options.speed, ten_bit, metadata, threads);
    case OutputFormat::Webp:
      return encode_webp(picture, options.quality, options.lossless, metadata, threads);
    case OutputFormat::Png:
      return encode_png(picture, metadata, threads.per_encoder());
    case OutputFormat::Jpg:
      return encode_jpeg(picture, options.quality, options.chromaSubsampling, metadata);
  }
  // Reached only when the format holds a value outside the listed ones. With no default case, a
  // compiler can warn about a format left out.
  return error_from_format_args("Unsupported output format");
}

}  // namespace korvane
