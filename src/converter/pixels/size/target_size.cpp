/*
 * Turns a resize mode and the source dimensions into the size to resample to and the rectangle to
 * crop from it. The mode is validated first, because the arithmetic relies on non-zero sides. Each
 * mode then derives a scale factor and rounds the sides, and the result is checked against the
 * largest supported side. No pixels are touched here.
 */
#include "converter/pixels/size/target_size.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// Rounds half away from zero, then saturates into 0..4294967295.
std::uint32_t round_to_u32(double x) {
  const double r = std::round(x);
  if (!(r > 0.0)) return 0;  // negative, zero and NaN
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

// Very long or flat pictures can scale to a side of 0, which could not be resized to.
std::uint32_t at_least_one(std::uint32_t v) { return v == 0 ? 1 : v; }

Status check_side(std::uint32_t value, const char* name) {
  if (value >= 1 && value <= kMaxTargetSide) return {};
  return error_from_format_args("Invalid resize {}: {} (must be between 1 and {} pixels)", name, value,
                                kMaxTargetSide);
}

TargetSize keep(std::uint32_t w, std::uint32_t h) { return TargetSize{w, h, w, h, false}; }

TargetSize plain(std::uint32_t w, std::uint32_t h) { return TargetSize{w, h, w, h, false}; }

TargetSize fit_within(std::uint32_t w, std::uint32_t h, std::uint32_t box_w, std::uint32_t box_h,
                      bool prevent_upscale) {
  // The smaller ratio makes both sides fit. 4000×3000 in a 1000×1000 box gives min(0.25, 0.333) =
  // 0.25 and so 1000×750.
  const double s = std::min(static_cast<double>(box_w) / w, static_cast<double>(box_h) / h);
  const std::uint32_t nw = at_least_one(round_to_u32(w * s));
  const std::uint32_t nh = at_least_one(round_to_u32(h * s));
  if (prevent_upscale && (nw > w || nh > h)) return keep(w, h);
  return plain(nw, nh);
}

TargetSize cover(std::uint32_t w, std::uint32_t h, std::uint32_t box_w, std::uint32_t box_h,
                 bool prevent_upscale) {
  // The larger ratio fills the box and leaves the excess to the crop: 4000×3000 over 1000×1000
  // scales by 0.333 to 1333×1000, then 1000×1000 is cut out.
  const double s = std::max(static_cast<double>(box_w) / w, static_cast<double>(box_h) / h);
  if (prevent_upscale && s > 1.0) {
    // No enlarging: cut the box's aspect out of the source as it is.
    const std::uint32_t cw = at_least_one(std::min(round_to_u32(box_w / s), w));
    // Dividing the box by the scale expresses it in source pixels. An 800×600 source and a
    // 1600×900 box give s = 2 and a crop of 800×450 at the original scale.
    const std::uint32_t ch = at_least_one(std::min(round_to_u32(box_h / s), h));
    return TargetSize{w, h, cw, ch, cw != w || ch != h};
  }
  const std::uint32_t nw = round_to_u32(w * s);
  const std::uint32_t nh = round_to_u32(h * s);
  // A product that rounds one pixel short of the box still covers it.
  return TargetSize{std::max(nw, box_w), std::max(nh, box_h), box_w, box_h, box_w < nw || box_h < nh};
}

TargetSize by_variant(std::uint32_t w, std::uint32_t h, const ResizeMode& mode, bool lock_aspect_ratio,
                      bool prevent_upscale) {
  using Type = ResizeMode::Type;
  switch (mode.type) {
    case Type::None:
      return keep(w, h);
    case Type::Percentage: {
      const double s = static_cast<double>(mode.a) / 100.0;
      const std::uint32_t nw = round_to_u32(w * s);
      const std::uint32_t nh = round_to_u32(h * s);
      if (prevent_upscale && (nw > w || nh > h)) return keep(w, h);
      return plain(at_least_one(nw), at_least_one(nh));
    }
    case Type::Exact:
      if (lock_aspect_ratio) return fit_within(w, h, mode.a, mode.b, prevent_upscale);
      return plain(mode.a, mode.b);
    case Type::FitWithin:
      return fit_within(w, h, mode.a, mode.b, prevent_upscale);
    case Type::Width: {
      const double s = static_cast<double>(mode.a) / w;
      // Only the other side is computed and rounded; the requested width is used exactly as given.
      const std::uint32_t nh = round_to_u32(h * s);
      if (prevent_upscale && (mode.a > w || nh > h)) return keep(w, h);
      return plain(mode.a, at_least_one(nh));
    }
    case Type::Height: {
      const double s = static_cast<double>(mode.a) / h;
      const std::uint32_t nw = round_to_u32(w * s);
      if (prevent_upscale && (mode.a > h || nw > w)) return keep(w, h);
      return plain(at_least_one(nw), mode.a);
    }
    case Type::Cover:
      return cover(w, h, mode.a, mode.b, prevent_upscale);
  }
  // Reached only if the type holds a value outside the enumeration; the size then stays as it is.
  return keep(w, h);
}

}  // namespace

Status validate_resize_mode(const ResizeMode& mode) {
  using Type = ResizeMode::Type;
  switch (mode.type) {
    case Type::None:
      return {};
    case Type::Percentage:
      if (mode.a == 0) return error_from_format_args(std::string("Invalid resize percentage: 0 (must be at least 1)"));
      return {};
    case Type::Exact:
    case Type::Cover:
      KV_TRY(check_side(mode.a, "width"));
      return check_side(mode.b, "height");
    case Type::FitWithin:
      KV_TRY(check_side(mode.a, "maximum width"));
      return check_side(mode.b, "maximum height");
    case Type::Width:
      return check_side(mode.a, "width");
    // For this mode the field `a` carries the height, not a width.
    case Type::Height:
      return check_side(mode.a, "height");
  }
  return {};
}

Result<TargetSize> compute_target_size(std::uint32_t source_width, std::uint32_t source_height,
                                       const ResizeMode& mode, bool lock_aspect_ratio,
                                       bool prevent_upscale) {
  // Must run before the size is computed: a zero side in the mode would give a zero scale.
  KV_TRY(validate_resize_mode(mode));
  // A source with a zero side keeps its size, since the scale factors divide by the source's width
  // and height.
  const TargetSize target = (source_width == 0 || source_height == 0)
                                ? keep(source_width, source_height)
                                : by_variant(source_width, source_height, mode, lock_aspect_ratio,
                                             prevent_upscale);
  // Only growing past the limit is refused: a picture already that large may keep its size.
  if ((target.resizeWidth > kMaxTargetSide && target.resizeWidth > source_width) ||
      (target.resizeHeight > kMaxTargetSide && target.resizeHeight > source_height)) {
    // Percentage has no upper bound of its own, and one given side can stretch the other, so the
    // computed size needs this check even after validation.
    return error_from_format_args(
        "The requested size would produce a {}\u00d7{} image; the largest supported output is {} pixels per side",
        target.resizeWidth, target.resizeHeight, kMaxTargetSide);
  }
  return target;
}

}  // namespace korvane
