/*
 * Encodes one picture to PNG in memory with libpng's simplified interface, in two passes: the
 * first measures, the second writes into a buffer of that size. Failures carry libpng's own
 * message.
 */
#include "converter/output/icon_png.h"

#include <png.h>

#include <cstring>
#include <limits>

namespace korvane {
namespace {

AppError icon_encode_error(std::string text) {
  return image_error_context(ImageLibError{std::move(text), {}, false}, "Failed to encode icon entry");
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_icon_png(const Picture& rgba8) {
  if (rgba8.kind() != PixelKind::Rgba8 || rgba8.empty()) return icon_encode_error("not an 8-bit RGBA picture");
  // libpng takes the row stride as a signed 32-bit number, so a longer row would not survive the
  // cast below.
  if (rgba8.row_bytes() > static_cast<std::size_t>(std::numeric_limits<png_int_32>::max())) {
    return icon_encode_error("picture too wide");
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  // The structure must be zeroed and carry the version before libpng will accept it.
  image.version = PNG_IMAGE_VERSION;
  image.width = rgba8.width();
  image.height = rgba8.height();
  image.format = PNG_FORMAT_RGBA;
  const auto stride = static_cast<png_int_32>(rgba8.row_bytes());

  png_alloc_size_t size = 0;
  // With no buffer, libpng only stores the needed byte count in size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba8.data(), stride, nullptr)) {
    std::string text = image.message;
    png_image_free(&image);
    return icon_encode_error(text);
  }
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba8.data(), stride, nullptr)) {
    std::string text = image.message;
    png_image_free(&image);
    return icon_encode_error(text);
  }
  // The second call sets size to the bytes actually written.
  out.resize(size);
  png_image_free(&image);
  return out;
}

}  // namespace korvane
