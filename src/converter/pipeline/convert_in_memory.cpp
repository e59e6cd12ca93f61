/*
 * Converts a loaded image to encoded bytes without writing a file. The order is target resize,
 * optional preview cap, colour preparation, metadata, encoding and, if the format could not carry
 * a needed profile, a second encoding from sRGB pixels. Each stage works on the result of the one
 * before, through pointers and views into values owned by convert_in_memory or by the source, so
 * those owners must outlive the encoding. Warnings are collected last, from whichever encoding was
 * kept.
 */
#include "converter/pipeline/convert_in_memory.h"

#include <fmt/format.h>

#include <span>
#include <utility>

#include "converter/encode/encode_image.h"
#include "converter/pipeline/preview_cap.h"
#include "converter/pipeline/xmp_orientation.h"
#include "converter/pixels/colour/icc_profile.h"
#include "converter/pixels/colour/prepare_colour.h"
#include "converter/pixels/colour/srgb_conversion.h"
#include "converter/pixels/exif/rebuild_exif.h"
#include "converter/pixels/resize/resize.h"
#include "converter/pixels/size/target_size.h"
#include "converter/pixels/warnings/conversion_warnings.h"

namespace korvane {
namespace {

constexpr const char* kResizeFailed = "Failed to resize image";
constexpr const char* kEncodeFailed = "Failed to encode image";

// The view borrows the block, which must outlive it. An absent block stays absent, whereas span_of
// below turns it into an empty span.
std::optional<ByteView> view_of(const std::optional<ByteBlock>& block) {
  if (!block) return std::nullopt;
  return ByteView(block->data(), block->size());
}

std::span<const std::uint8_t> span_of(const std::optional<ByteBlock>& block) {
  if (!block) return {};
  return std::span<const std::uint8_t>(block->data(), block->size());
}

// A single conversion may spread one resize over the machine; parallel jobs keep to one
// thread each.
unsigned resize_threads(const EncoderThreads& threads) { return threads.per_encoder(); }

// The picture the later stages work on: the source itself (borrowed) until a resize makes a
// new one, which then replaces the previous one at once.
class WorkingPicture {
 public:
  explicit WorkingPicture(const Picture& source) : current_(&source) {}
  const Picture& get() const { return *current_; }
  // A reference taken from get() should not be used after this call: it may still name the old
  // source, or the same object with new contents.
  void replace(Picture picture) {
    owned_ = std::move(picture);
    current_ = &*owned_;
  }

 private:
  // Points at the source or into owned_. Moving this object after a replace would leave the
  // pointer aimed at the old one, so it is passed by reference.
  const Picture* current_;
  std::optional<Picture> owned_;
};

Status resize_to_target(WorkingPicture& working, const ConversionOptions& options, const EncoderThreads& threads) {
  const Picture& source = working.get();
  KV_ASSIGN_OR_RETURN(target, compute_target_size(source.width(), source.height(), options.resize,
                                                  options.lockAspectRatio, options.preventUpscale));
  // With equal sides and no crop there is nothing to resample, and the source stays borrowed
  // without a copy.
  if (target.resizeWidth == source.width() && target.resizeHeight == source.height() && !target.crop) return {};
  Result<Picture> resized = apply_resize_mode(source, target, options.resizeAlgorithm, resize_threads(threads));
  if (!resized.ok()) return error_with_context(std::move(resized).error(), kResizeFailed);
  working.replace(std::move(resized).value());
  return {};
}

// Returns true only when the cap really made a new picture; a picture that needs no cap is left as
// it is and gives false.
Result<bool> apply_preview_cap(WorkingPicture& working, std::uint32_t max_dim, const ConversionOptions& options,
                               const EncoderThreads& threads) {
  const Picture& current = working.get();
  const std::optional<PictureSize> capped = preview_cap_size(current.width(), current.height(), max_dim);
  if (!capped) return false;
  Result<Picture> resized =
      resize_image(current, capped->width, capped->height, options.resizeAlgorithm, resize_threads(threads));
  if (!resized.ok()) return error_with_context(std::move(resized).error(), kResizeFailed);
  working.replace(std::move(resized).value());
  return true;
}

// The blocks handed to the encoder; they live as long as this value.
struct MetadataToEmbed {
  std::optional<ByteBlock> exif;
  std::optional<ByteBlock> xmp;
  std::optional<ByteView> icc;
  std::optional<ByteView> iptc;
  bool exifRebuildFailed = false;

  // The EXIF and XMP views point into this struct, so it must live until the encoder returns. The
  // ICC and IPTC views already point to data held elsewhere.
  EncodeMetadata view() const { return EncodeMetadata{view_of(exif), icc, view_of(xmp), iptc}; }
};

MetadataToEmbed metadata_to_embed(const MetadataBundle& bundle, const ConversionOptions& options,
                                  const Picture& to_encode, const ColourOutcome& colour) {
  MetadataToEmbed out;
  // Set before the strip test because the profile says how the pixel values are to be read;
  // stripping drops only EXIF, XMP and IPTC.
  out.icc = colour.embedProfile;
  if (options.stripMetadata) return out;
  if (bundle.exif) {
    // The EXIF is rebuilt with the sides of the picture being encoded, which can differ from the
    // source's after a resize. If that fails the block is left out and the flag leads to a
    // warning; a source without EXIF does not count as a failure.
    out.exif = rebuild_exif(*bundle.exif, to_encode.width(), to_encode.height(), colour.convertedToSrgb);
    out.exifRebuildFailed = !out.exif.has_value();
  }
  if (bundle.xmp) out.xmp = xmp_with_orientation_reset(*bundle.xmp);
  out.iptc = view_of(bundle.iptc);
  return out;
}

Result<EncodedOutput> encode(const Picture& picture, const ConversionOptions& options, const MetadataToEmbed& metadata,
                             bool ten_bit, const EncoderThreads& threads) {
  Result<EncodedOutput> encoded = encode_image(picture, options, metadata.view(), ten_bit, threads);
  if (!encoded.ok()) return error_with_context(std::move(encoded).error(), kEncodeFailed);
  return encoded;
}

std::string profile_not_embedded_warning(OutputFormat format) {
  return fmt::format("The colour profile could not be embedded in this {} file; colours may look slightly different",
                     output_format_display_name(format));
}

}  // namespace

bool encode_ten_bit(const ConversionOptions& options, std::uint8_t source_bit_depth) {
  if (options.format != OutputFormat::Avif) return false;
  switch (options.bitDepth) {
    case BitDepth::Ten: return true;
    case BitDepth::Eight: return false;
    // Auto follows the source: 8 bits stay at eight, while 9 or more, such as 12, give ten.
    case BitDepth::Auto: return source_bit_depth >= 9;
  }
  return false;
}

Result<ConvertedImage> convert_in_memory(const LoadedImage& image, const ConversionOptions& options,
                                         std::optional<std::uint32_t> max_dim, const CancelCheck& cancel,
                                         EncoderThreads threads) {
  // Cancellation is looked at between the costly stages, not inside them: here, after resizing,
  // and before a second encoding.
  if (cancel_requested(cancel)) return error_cancelled();
  const DecodedImage& source = image.decoded;

  WorkingPicture working(source.picture);
  KV_TRY(resize_to_target(working, options, threads));
  ConvertedImage out;
  if (max_dim) {
    // The cap runs after the target resize, so it measures the output's size and not the source's.
    KV_ASSIGN_OR_RETURN(scaled, apply_preview_cap(working, *max_dim, options, threads));
    out.scaled = scaled;
  }
  if (cancel_requested(cancel)) return error_cancelled();

  // Only JPEG fills transparent areas; the answer feeds the warnings alone.
  const bool transparency_filled = options.format == OutputFormat::Jpg && image_has_transparency(working.get());

  ColourOutcome colour = prepare_colour(working.get(), span_of(source.metadata.icc), options);
  std::optional<std::string> colour_warning = std::move(colour.warning);
  // The pointer leads into colour or working, so both must stay in place until encoding is
  // finished.
  const Picture* to_encode = colour.convertedPicture ? &*colour.convertedPicture : &working.get();

  const bool ten_bit = encode_ten_bit(options, source.sourceBitDepth);
  MetadataToEmbed metadata = metadata_to_embed(source.metadata, options, *to_encode, colour);
  KV_ASSIGN_OR_RETURN(encoded, encode(*to_encode, options, metadata, ten_bit, threads));

  // A profile the format could not carry: colours are only right when the pixels are in
  // sRGB, so convert them and encode again; when that fails, keep the first encoding and say
  // so.
  std::optional<Picture> converted_late;
  // All three conditions are needed: there is a profile to embed, the encoder did not store it,
  // and the pixels would look different without it. With a profile equivalent to sRGB the first
  // encoding is kept.
  if (colour.embedProfile && !encoded.iccEmbedded && !profile_is_srgb_equivalent(*colour.embedProfile)) {
    if (cancel_requested(cancel)) return error_cancelled();
    Result<Picture> srgb = convert_picture_to_srgb(*to_encode, *colour.embedProfile);
    if (srgb.ok()) {
      converted_late = std::move(srgb).value();
      // Its icc stays empty, since the pixels are now in sRGB and need no profile of their own.
      MetadataToEmbed again;
      again.exif = rebuild_exif_for_picture(source.metadata.exif, options.stripMetadata, converted_late->width(),
                                            converted_late->height());
      again.exifRebuildFailed = metadata.exifRebuildFailed;
      // The first encoding is over, so its XMP block can be moved instead of rebuilt; it does not
      // depend on the colour conversion.
      again.xmp = std::move(metadata.xmp);
      again.iptc = metadata.iptc;
      // An error in this second encoding fails the whole conversion, unlike a failed sRGB
      // conversion, which falls back to the first result with a warning.
      KV_ASSIGN_OR_RETURN(second, encode(*converted_late, options, again, ten_bit, threads));
      encoded = std::move(second);
      metadata = std::move(again);
      // The size and pixel kind reported below must describe the picture that was encoded last.
      // converted_late is declared outside this block because the pointer is used after it.
      to_encode = &*converted_late;
    } else {
      colour_warning = profile_not_embedded_warning(options.format);
    }
  }

  out.width = to_encode->width();
  out.height = to_encode->height();
  out.warnings = collect_conversion_warnings(ConversionWarningInputs{
      source, to_encode->kind(), transparency_filled, options, encoded, std::move(colour_warning), ten_bit,
      metadata.exifRebuildFailed});
  // Moved only now, because the warning inputs above still read encoded.
  out.encoded = std::move(encoded);
  return out;
}

}  // namespace korvane
