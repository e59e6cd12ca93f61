// Facts from a format decoder's header, and the choice of fast path per format.
#include <new>

#include "converter/decode/decode_image.h"
#include "converter/decode/open_format_decoder.h"
#include "converter/decode/orientation.h"
#include "converter/info/picture_facts.h"
#include "converter/info/png_exif_tail.h"

namespace korvane {

std::optional<PictureFacts> read_decoder_facts(const std::filesystem::path& path, InputFormat format) {
  Result<OpenedDecoder> opened = open_format_decoder(path, format);
  if (!opened.ok() || !opened->decoder) return std::nullopt;
  FormatDecoder& decoder = *opened->decoder;
  PictureFacts facts{decoder.width(), decoder.height(), has_alpha(decoder.colour_type()),
                     bits_per_channel(decoder.colour_type())};
  if (facts.width == 0 || facts.height == 0) return std::nullopt;
  std::uint8_t orientation = decoder.orientation();
  // A PNG may keep its EXIF block behind the image data, where the decoder only finds it
  // after reading the pixels (and then turns the picture): look there without decoding.
  if (format == InputFormat::Png && !decoder.exif()) orientation = png_trailing_exif_orientation(path);
  if (orientation_swaps_sides(orientation)) std::swap(facts.width, facts.height);
  return facts;
}

std::optional<PictureFacts> read_header_facts(const std::filesystem::path& path, InputFormat format) {
  // Without memory for the header the decode that follows says what went wrong.
  try {
    switch (format) {
      case InputFormat::Jpeg: return read_jpeg_facts(path);
      case InputFormat::Avif: return read_avif_facts(path);
      case InputFormat::Heif: return read_heif_facts(path);
      default: return read_decoder_facts(path, format);
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace korvane
