/*
 * Predicts the size of a converted file by carrying out the resize and a real encode in memory.
 * The picture is loaded under a memory reservation, resized if the options ask for it, then
 * encoded whole or as a tile sample. Colour profile and metadata lengths are added afterwards as
 * plain byte counts. Errors from any step travel back as a Result until the body turns the outcome
 * into a reply.
 */
#include "converter/commands/estimate_size.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include "converter/commands/estimate_sample.h"
#include "converter/commands/picture_command_support.h"
#include "converter/encode/encode_image.h"
#include "converter/info/internal_failure_guard.h"
#include "converter/info/load_input.h"
#include "converter/pipeline/convert_in_memory.h"
#include "converter/pixels/colour/prepare_colour.h"
#include "converter/pixels/resize/resize.h"
#include "converter/pixels/size/target_size.h"
#include "json/writer.h"

namespace korvane {
namespace {

std::size_t block_length(const std::optional<ByteBlock>& block) { return block ? block->size() : 0; }

// Encodes with empty metadata on purpose: the caller may multiply this length by area, and profile
// or EXIF bytes do not grow with the picture. They are added once, after scaling.
Result<std::uint64_t> encoded_length(const Picture& picture, const ConversionOptions& settings, bool ten_bit,
                                     EncoderThreads threads) {
  Result<EncodedOutput> encoded = encode_image(picture, settings, EncodeMetadata{}, ten_bit, threads);
  if (!encoded.ok()) return error_with_context(std::move(encoded).error(), "Failed to encode image");
  return static_cast<std::uint64_t>(encoded->bytes.size());
}

Result<SizeEstimate> estimate_loaded(const LoadedImage& image, const ConversionOptions& options) {
  const DecodedImage& source = image.decoded;
  const Picture& pixels = source.picture;
  const EncoderThreads threads = picture_command_threads();
  KV_ASSIGN_OR_RETURN(target, compute_target_size(pixels.width(), pixels.height(), options.resize,
                                                  options.lockAspectRatio, options.preventUpscale));

  std::optional<Picture> resized;
  // A crop needs the resize step even when the target sides equal the picture's.
  if (target.resizeWidth != pixels.width() || target.resizeHeight != pixels.height() || target.crop) {
    Result<Picture> made = apply_resize_mode(pixels, target, options.resizeAlgorithm, threads.per_encoder());
    if (!made.ok()) return error_with_context(std::move(made).error(), "Failed to resize image");
    resized = std::move(made).value();
  }
  // Refers to whichever picture applies without copying it; `resized` is declared outside the
  // branch so that the reference stays valid.
  const Picture& work = resized ? *resized : pixels;

  ConversionOptions settings = options;
  // Raises slow speeds only: 4 becomes 8, while 10 stays 10. The caller's options are left
  // unchanged.
  settings.speed = std::max(settings.speed, kEstimateMinAvifSpeed);
  const bool ten_bit = encode_ten_bit(options, source.sourceBitDepth);

  std::uint64_t encoded = 0;
  // The resized picture decides, not the source: 4000 × 3000 reduced to 800 × 600 is still
  // sampled, because 800 exceeds 768, with 3 × 2 tiles making 768 × 512.
  if (const std::optional<SampleLayout> layout = estimate_sample_layout(work.width(), work.height())) {
    const Picture sample = build_estimate_sample(work, *layout);
    KV_ASSIGN_OR_RETURN(sample_bytes, encoded_length(sample, settings, ten_bit, threads));
    encoded = scale_sample_size(work.width(), work.height(), sample_bytes, *layout);
  } else {
    KV_ASSIGN_OR_RETURN(whole_bytes, encoded_length(work, settings, ten_bit, threads));
    encoded = whole_bytes;
  }

  // Only a view of the source's profile; it stays empty when there is none, and the image must
  // outlive it.
  std::span<const std::uint8_t> profile;
  if (source.metadata.icc) profile = *source.metadata.icc;
  const std::uint64_t profile_bytes = embedded_profile_length(work, profile, options);
  const std::uint64_t detail_bytes =
      options.stripMetadata ? 0 : block_length(source.metadata.exif) + block_length(source.metadata.xmp);

  SizeEstimate estimate;
  estimate.estimatedSize = estimated_total_size(encoded, profile_bytes, detail_bytes);
  estimate.estimatedReduction = estimated_reduction(image.size, estimate.estimatedSize);
  // The sides of the full output, never those of the sample.
  estimate.outputWidth = work.width();
  estimate.outputHeight = work.height();
  return estimate;
}

Result<SizeEstimate> run_estimate(ConverterState& state, const EstimateSizeArgs& args) {
  // A bad resize mode is refused before memory is reserved or the file is read.
  KV_TRY(validate_resize_mode(args.options.resize));
  const std::filesystem::path path(args.path);
  // Held until the function returns, so it covers decoding, resizing and encoding. Being declared
  // before the image, it is released after this function's reference to the picture.
  const MemoryReservation memory = admit_picture_memory(path);
  KV_ASSIGN_OR_RETURN(image, load_input_cached(state, path, true));
  return run_guarded([&] { return estimate_loaded(*image, args.options); });
}

}  // namespace

std::string write_size_estimate_json(const SizeEstimate& estimate) {
  json::Writer w;
  w.begin_object();
  w.key("estimatedSize");
  w.u64(estimate.estimatedSize);
  w.key("estimatedReduction");
  w.f64(estimate.estimatedReduction);
  w.key("outputWidth");
  w.u64(estimate.outputWidth);
  w.key("outputHeight");
  w.u64(estimate.outputHeight);
  w.end_object();
  return w.take();
}

ConversionOutcome estimate_size_body(ConverterState& state, const EstimateSizeArgs& args) {
  return outcome_of(run_estimate(state, args), write_size_estimate_json);
}

CommandReply estimate_size(ConverterState& state, const EstimateSizeArgs& args) {
  return run_blocking_command([&] { return estimate_size_body(state, args); });
}

}  // namespace korvane
