#include "converter/decode/decode_image.h"

#include <algorithm>
#include <new>

#include "converter/decode/avif/avif_header.h"
#include "converter/decode/avif/avif_metadata.h"
#include "converter/decode/avif/avif_samples.h"
#include "converter/decode/decoder_errors.h"
#include "converter/decode/exif_orientation.h"
#include "converter/decode/file_reader.h"
#include "converter/decode/format_detection.h"
#include "converter/decode/gif_probe.h"
#include "converter/decode/heif/heif_decode.h"
#include "converter/decode/iptc_resources.h"
#include "converter/decode/jpeg_truncation.h"
#include "converter/decode/orientation.h"
#include "converter/decode/tiff_metadata.h"

namespace korvane {

namespace {

std::optional<ByteBlock> non_empty(std::optional<ByteBlock> block) {
  if (block && block->empty()) return std::nullopt;
  return block;
}

// The AVIF container's extras: the true source depth, the rotation and mirror it asks for,
// sequences, and the EXIF and XMP items the AV1 decoder does not see.
void apply_avif_extras(DecodedImage& image, const std::filesystem::path& path) {
  Picture& picture = image.picture;
  if (picture.kind() == PixelKind::Rgba16) {
    const std::size_t samples = std::size_t{picture.width()} * picture.height() * 4;
    if (const auto depth = widen_avif_samples(std::span<std::uint16_t>(picture.u16(), samples))) {
      image.sourceBitDepth = *depth;
    }
  }
  auto head = read_file_head(path, static_cast<std::size_t>(kAvifHeaderProbeBytes));
  if (head.ok()) {
    const auto brands = ftyp_brands(*head);
    image.multiFrame = std::any_of(brands.begin(), brands.end(), [](const Brand& b) { return b == Brand{'a', 'v', 'i', 's'}; });
    if (const auto header = read_avif_header(*head)) apply_avif_transform(picture, *header);
  }
  if (auto items = read_avif_metadata_items(path)) {
    MetadataBundle& meta = image.metadata;
    meta.exif = non_empty(std::move(items->exif));
    meta.xmp = non_empty(std::move(items->xmp));
    if (!meta.icc) meta.icc = non_empty(std::move(items->icc));
  }
  if (image.metadata.exif) reset_exif_orientation(*image.metadata.exif);
}

// HEIF goes through libheif, which applies the container's rotation and mirror itself; the
// EXIF orientation is then only reset.
Result<DecodedImage> decode_heif_path(const std::filesystem::path& path, const ReducedSizeWanted& wanted) {
  auto image = decode_heif(path, wanted);
  if (image.ok() && image->metadata.exif) reset_exif_orientation(*image->metadata.exif);
  return image;
}

// Lets the decoder read at a reduced scale that still covers the wanted size; the whole
// picture's display-oriented sides when it did. Decoders that reduce hand their orientation
// while opening, so `orientation` is the one the picture is turned by.
std::optional<PictureSize> reduce_decoder(FormatDecoder& decoder, std::uint8_t orientation,
                                          const ReducedSizeWanted& wanted) {
  const bool swaps = orientation_swaps_sides(orientation);
  const std::uint32_t width = decoder.width();
  const std::uint32_t height = decoder.height();
  const PictureSize whole = swaps ? PictureSize{height, width} : PictureSize{width, height};
  const std::optional<PictureSize> size = wanted(whole.width, whole.height);
  if (!size) return std::nullopt;
  decoder.reduce_to_cover(swaps ? size->height : size->width, swaps ? size->width : size->height);
  if (decoder.width() == width && decoder.height() == height) return std::nullopt;
  return whole;
}

}  // namespace

std::uint8_t bits_per_channel(PixelKind kind) { return static_cast<std::uint8_t>(bytes_per_sample(kind) * 8); }

Result<DecodedImage> decode_opened(OpenedDecoder opened, InputFormat format, const std::filesystem::path& path,
                                   const ReducedSizeWanted& wanted) {
  FormatDecoder& decoder = *opened.decoder;
  const std::uint32_t width = decoder.width();
  const std::uint32_t height = decoder.height();
  const std::uint64_t total = decoder.total_bytes();
  if (total > kPictureMemoryCeiling) return error_image_too_large(width, height);
  const std::uint8_t orientation = decoder.orientation();
  std::optional<PictureSize> reduced_from;
  if (wanted) reduced_from = reduce_decoder(decoder, orientation, wanted);
  if (auto error = decoder.set_limits(DecoderLimits{kPictureMemoryCeiling - total, std::nullopt, std::nullopt})) {
    return decode_error_to_error(std::move(*error), width, height);
  }

  DecodedImage image;
  image.reducedFrom = reduced_from;
  MetadataBundle& meta = image.metadata;
  meta.icc = non_empty(decoder.icc_profile());
  meta.exif = non_empty(decoder.exif());
  meta.xmp = non_empty(decoder.xmp());
  std::optional<ByteBlock> iptc = non_empty(decoder.iptc());
  if (format == InputFormat::Jpeg) {
    meta.iptc = extract_iptc_resources(iptc);
  } else {
    image.iptcNotCarried = iptc.has_value();
  }
  image.sourceBitDepth = bits_per_channel(decoder.colour_type());
  const std::optional<bool> known_truncation = decoder.data_truncated();

  if (auto error = decoder.read_picture_oriented(image.picture, orientation)) {
    return decode_error_to_error(std::move(*error), width, height);
  }
  // Some formats keep metadata after the pixel data (PNG text and eXIf chunks); ask again for
  // what was missing, and turn the picture if an orientation only came with them.
  if (!meta.icc) meta.icc = non_empty(decoder.icc_profile());
  if (!meta.xmp) meta.xmp = non_empty(decoder.xmp());
  if (!meta.exif) {
    meta.exif = non_empty(decoder.exif());
    if (meta.exif && orientation == 0) apply_orientation(image.picture, exif_orientation(*meta.exif));
  }
  if (meta.exif) reset_exif_orientation(*meta.exif);

  image.multiFrame = opened.multiFrame;
  switch (format) {
    case InputFormat::Gif:
      image.multiFrame = gif_has_multiple_frames(FileReader::try_open(path)) == 1;
      break;
    case InputFormat::Tiff: {
      meta.exif = read_tiff_exif(FileReader::try_open(path));
      const TiffMetadataProbe probe = probe_tiff_metadata_tags(FileReader::try_open(path));
      if (probe.exifPointer != TiffExifPointer::Unreadable) {
        if (probe.hasIptc) image.iptcNotCarried = true;
        image.exifUnreadable = !meta.exif && probe.exifPointer == TiffExifPointer::Present;
      }
      break;
    }
    case InputFormat::Avif:
      apply_avif_extras(image, path);
      break;
    case InputFormat::Jpeg:
      if (known_truncation) {
        image.truncated = *known_truncation;
      } else {
        auto truncated = jpeg_is_truncated(read_whole_file(path));
        image.truncated = truncated.ok() && *truncated;
      }
      break;
    default:
      break;
  }
  image.format = format_name(format);
  return image;
}

Result<DecodedImage> decode_image(const std::filesystem::path& path, unsigned max_threads,
                                  const ReducedSizeWanted& wanted) {
  KV_ASSIGN_OR_RETURN(format, detect_input_format(path));
  // Every size is checked against the picture budget before it is allocated, so an
  // allocation that still fails means the system has no memory to give (a process limit, a
  // full machine): that is said as such, not as a picture too large for the budget.
  try {
    if (format == InputFormat::Heif) return decode_heif_path(path, wanted);
    KV_ASSIGN_OR_RETURN(opened, open_format_decoder(path, format, max_threads));
    return decode_opened(std::move(opened), format, path, wanted);
  } catch (const std::bad_alloc&) {
    return decode_error_to_error(out_of_memory_error());
  }
}

}  // namespace korvane
