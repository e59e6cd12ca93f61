/*
 * Produces a small picture for the page as a data URL inside a JSON string. The requested size is
 * first held to a permitted bound, which also guides a reduced decode for small requests. The
 * thumbnail is then scaled from the decoded pixels and encoded as PNG or JPEG, depending on
 * transparency. Memory stays reserved from before the decode until the encoded text is ready.
 */
#include "converter/commands/get_preview_image.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "converter/commands/picture_command_support.h"
#include "converter/encode/jpeg_encoder.h"
#include "converter/encode/png_encoder.h"
#include "converter/info/internal_failure_guard.h"
#include "converter/info/load_input.h"
#include "converter/picture/pixel_conversion.h"
#include "converter/pixels/resize/resize.h"
#include "json/writer.h"
#include "text/base64.h"

namespace korvane {
namespace {

constexpr std::uint8_t kThumbnailJpegQuality = 85;

// The first clamp keeps the value within what the cast can hold, the second keeps a thin side
// visible. A 5000 × 10 picture in a bound of 100 has scale 0.02, so its height rounds from 0.2 to
// 0 and becomes 1.
std::uint32_t scaled_side(std::uint32_t side, double scale, std::uint32_t bound) {
  const double scaled = std::clamp(std::round(static_cast<double>(side) * scale), 0.0, 4294967295.0);
  return std::clamp(static_cast<std::uint32_t>(scaled), 1u, bound);
}

// `size`: the thumbnail's size (none: the picture as it is).
Result<std::string> thumbnail_data_url(const Picture& source, const MetadataBundle& metadata,
                                       std::optional<PictureSize> size) {
  const unsigned threads = picture_command_threads().per_encoder();
  std::optional<Picture> scaled;
  // A reduced decode may already have the wanted sides, in which case no second scaling happens.
  if (size && (size->width != source.width() || size->height != source.height())) {
    Result<Picture> made = resize_image(source, size->width, size->height, ResizeAlgorithm::Bilinear, threads);
    if (!made.ok()) return error_with_context(std::move(made).error(), "Failed to resize image");
    scaled = std::move(made).value();
  }
  const Picture& picture = scaled ? *scaled : source;

  EncodeMetadata carried;
  // An oversized profile is left out without failing the thumbnail.
  if (metadata.icc && metadata.icc->size() <= kLargestThumbnailProfile) carried.icc = ByteView(*metadata.icc);

  // JPEG has no alpha channel, so transparency decides the format. The picture tested is the
  // scaled one, the same that gets encoded.
  if (image_has_transparency(picture)) {
    std::optional<Picture> rgba;
    // Converts only when needed; an Rgba8 picture goes to the encoder without a copy.
    if (picture.kind() != PixelKind::Rgba8) rgba = convert_pixel_kind(picture, PixelKind::Rgba8);
    KV_ASSIGN_OR_RETURN(png, encode_png(rgba ? *rgba : picture, carried, threads));
    return text::base64_data_url("image/png", png.bytes);
  }
  KV_ASSIGN_OR_RETURN(jpeg, encode_jpeg(picture, kThumbnailJpegQuality, ChromaSubsampling::Yuv444, carried));
  return text::base64_data_url("image/jpeg", jpeg.bytes);
}

Result<std::string> run_thumbnail(ConverterState& state, const GetPreviewImageArgs& args) {
  const std::filesystem::path path(args.path);
  // Declared before the image, so the reservation outlasts this function's hold on the picture.
  const MemoryReservation memory = admit_picture_memory(path);
  const std::uint32_t bound = thumbnail_bound(args.maxDim);
  // A picture kept for later commands is decoded whole; a small thumbnail alone may be read
  // at a reduced scale, which is many times faster for a large JPEG.
  const auto wanted = [bound](std::uint32_t width, std::uint32_t height) { return thumbnail_size(width, height, bound); };
  // The choice looks at the requested size, not the clamped bound. From 512 the whole picture goes
  // through the cache; below that the loader receives `wanted` to work out the size needed.
  KV_ASSIGN_OR_RETURN(image, args.maxDim >= kRememberedThumbnailBound ? load_input_cached(state, path, true)
                                                                      : load_input_reduced(state, path, wanted));
  const Picture& picture = image->decoded.picture;
  // Stops here so that neither sizing nor the encoders receive a picture without pixels.
  if (picture.empty()) return error_from_format_args(std::string("Image has no pixels"));
  // The size comes from the whole picture's sides, so a reduced decode gives the same reply size.
  const PictureSize whole = image->decoded.reducedFrom.value_or(PictureSize{picture.width(), picture.height()});
  return run_guarded([&] {
    // A 4000 × 3000 file decoded at 1000 × 750 still gives 256 × 192 for a bound of 256, because
    // the whole sides are used.
    return thumbnail_data_url(picture, image->decoded.metadata, thumbnail_size(whole.width, whole.height, bound));
  });
}

}  // namespace

std::uint32_t thumbnail_bound(std::uint32_t max_dim) {
  return std::clamp(max_dim, kSmallestThumbnailBound, kLargestThumbnailBound);
}

std::optional<PictureSize> thumbnail_size(std::uint32_t width, std::uint32_t height, std::uint32_t bound) {
  if (width <= bound && height <= bound) return std::nullopt;
  // The smaller ratio makes both sides fit: 4000 × 3000 in 512 gives min(0.128, 0.1707), so 512 ×
  // 384. The early return above means the scale is below 1 here.
  const double scale = std::min(static_cast<double>(bound) / width, static_cast<double>(bound) / height);
  return PictureSize{scaled_side(width, scale, bound), scaled_side(height, scale, bound)};
}

ConversionOutcome get_preview_image_body(ConverterState& state, const GetPreviewImageArgs& args) {
  Result<std::string> url = run_thumbnail(state, args);
  if (!url.ok()) return CommandReply::error(error_into_user_text(std::move(url).error()));
  std::string reply;
  // The reply must be JSON, so the bare URL is written as a quoted string.
  json::append_quoted(reply, url.value());
  return CommandReply::value(std::move(reply));
}

CommandReply get_preview_image(ConverterState& state, const GetPreviewImageArgs& args) {
  return run_blocking_command([&] { return get_preview_image_body(state, args); });
}

}  // namespace korvane
