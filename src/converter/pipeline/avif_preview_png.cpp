/*
 * Turns AVIF bytes into PNG bytes: decode, bring the pixels to Rgba8, fetch the ICC profile,
 * encode. The profile is read from the AVIF bytes in a separate step, because a Picture holds only
 * pixels. A decoding or encoding error ends the run at once, while a missing profile just leaves
 * the PNG without one.
 */
#include "converter/pipeline/avif_preview_png.h"

#include <optional>
#include <utility>

#include "converter/decode/avif/avif_decoder.h"
#include "converter/encode/png_encoder.h"
#include "converter/picture/pixel_conversion.h"
#include "converter/pipeline/avif_meta_items.h"

namespace korvane {
namespace {

constexpr const char* kDecodeFailed = "Failed to decode the AVIF preview";
// What a general image library allows a decoder to allocate by default.
constexpr std::uint64_t kPreviewDecodeAllocation = 512ull * 1024 * 1024;

AppError decode_failed(ImageLibError error) { return error_with_context(AppError::image(std::move(error)), kDecodeFailed); }

Result<Picture> decode_avif_bytes(ByteSpan avif_bytes, unsigned threads) {
  DecoderBuild build = open_avif_decoder_bytes(avif_bytes, threads);
  if (!build.decoder) return decode_failed(std::move(build.error));
  // The limits go in before read_picture so that they are in place when the pixels are decoded. A
  // returned value here is an error, not a success.
  if (auto refused = build.decoder->set_limits(DecoderLimits{kPreviewDecodeAllocation, std::nullopt, std::nullopt})) {
    return decode_failed(std::move(*refused));
  }
  Picture picture;
  if (auto failed = build.decoder->read_picture(picture)) return decode_failed(std::move(*failed));
  return picture;
}

}  // namespace

Result<std::vector<std::uint8_t>> avif_preview_png(ByteSpan avif_bytes, unsigned threads) {
  KV_ASSIGN_OR_RETURN(decoded, decode_avif_bytes(avif_bytes, threads));
  // The PNG writer stores an opaque RGBA picture as RGB by itself.
  const Picture rgba =
      decoded.kind() == PixelKind::Rgba8 ? std::move(decoded) : convert_pixel_kind(decoded, PixelKind::Rgba8);

  // metadata.icc is only a view of this block, so the block has to stay alive until encode_png
  // returns.
  const std::optional<ByteBlock> icc = take_item_payload(find_avif_meta_items(avif_bytes));
  EncodeMetadata metadata;
  if (icc && !icc->empty()) metadata.icc = ByteView(icc->data(), icc->size());
  KV_ASSIGN_OR_RETURN(png, encode_png(rgba, metadata, threads));
  return std::move(png.bytes);
}

}  // namespace korvane
