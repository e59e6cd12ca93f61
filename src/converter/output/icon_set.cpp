/*
 * Turns one picture into a complete ICO file. Colour is converted at most once, then each size is
 * resized from that same full-size source, brought to 8-bit RGBA and encoded, and the container is
 * written last. Entries keep the order of the given sizes, and the first failure or a cancellation
 * abandons the set.
 */
#include "converter/output/icon_set.h"

#include "converter/output/icon_file.h"
#include "converter/output/icon_png.h"
#include "converter/picture/pixel_conversion.h"
#include "converter/pixels/colour/icc_profile.h"
#include "converter/pixels/colour/srgb_conversion.h"
#include "converter/pixels/resize/resize.h"
#include "converter/pixels/size/target_size.h"

namespace korvane {

Result<std::vector<std::uint8_t>> render_icon_set(const Picture& picture, std::span<const std::uint8_t> icc_profile,
                                                  std::span<const std::uint32_t> sizes, const CancelCheck& cancel) {
  // Colour once for the whole set, not per size.
  std::optional<Picture> converted;
  // A failed conversion is no error: the icons are then made from the unconverted pixels.
  if (!icc_profile.empty() && !profile_is_srgb_equivalent(icc_profile)) {
    Result<Picture> srgb = convert_picture_to_srgb(picture, icc_profile);
    if (srgb.ok()) converted.emplace(std::move(srgb).value());
  }
  const Picture& source = converted ? *converted : picture;

  std::vector<IconEntry> entries;
  entries.reserve(sizes.size());
  for (const std::uint32_t size : sizes) {
    // Asked before each size, so a resize already running is finished first; an empty callback
    // means no cancelling.
    if (cancel && cancel()) return error_cancelled();
    KV_ASSIGN_OR_RETURN(target,
                        compute_target_size(source.width(), source.height(), ResizeMode::cover(size, size), true, false));
    Result<Picture> resized = apply_resize_mode(source, target, ResizeAlgorithm::Lanczos);
    if (!resized.ok()) return error_with_context(std::move(resized).error(), "Failed to resize image");
    Picture rgba = resized->kind() == PixelKind::Rgba8 ? std::move(resized).value()
                                                       : convert_pixel_kind(*resized, PixelKind::Rgba8);
    // The directory record is written from the requested size, so the encoded picture must match
    // it exactly.
    if (rgba.width() != size || rgba.height() != size) {
      return error_from_format_args("Internal error: icon entry came out {}\u00d7{}", rgba.width(), rgba.height());
    }
    KV_ASSIGN_OR_RETURN(png, encode_icon_png(rgba));
    entries.push_back(IconEntry{size, std::move(png)});
  }
  return write_ico_container(entries);
}

}  // namespace korvane
