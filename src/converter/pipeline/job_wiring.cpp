/*
 * Fills the empty function slots of a job setup with adapters onto the conversion pipeline. A
 * converter adapter turns the number of jobs in flight into a thread share and passes everything
 * else through unchanged. The memory and pixel figures both come from compute_target_size, so they
 * follow the same resize options, and neither needs decoded pixels.
 */
#include "converter/pipeline/job_wiring.h"

#include <algorithm>

#include "converter/info/load_input.h"
#include "converter/pipeline/convert_file.h"
#include "converter/pixels/size/target_size.h"
#include "converter/runner/memory_estimate.h"

namespace korvane {

EncoderThreads encoder_threads_for_run(std::uint64_t jobs) {
  // Bounds the count on both sides before it is narrowed to 32 bits: with 8 processors, 0 jobs
  // count as 1, 3 stay 3 and 20 count as 8.
  const std::uint64_t in_flight = std::clamp<std::uint64_t>(jobs, 1, processor_count());
  return EncoderThreads::for_jobs(static_cast<std::uint32_t>(in_flight));
}

ConvertFileFn pipeline_convert_file_fn() {
  return [](const std::filesystem::path& input, ReservedOutput& output, const ConversionOptions& options,
            OnConflict on_conflict, const PathKeySet& source_keys, const CancelCheck& cancel,
            std::uint64_t jobs_in_flight) {
    // The share is worked out on each call, not when the function object is made, so it follows
    // the jobs in flight at that moment.
    return convert_file(input, output, options, on_conflict, source_keys, cancel,
                        encoder_threads_for_run(jobs_in_flight));
  };
}

ConvertAndWriteFn pipeline_convert_and_write_fn() {
  return [](const LoadedImage& image, const std::filesystem::path& input, ReservedOutput& output,
            const ConversionOptions& options, OnConflict on_conflict, const PathKeySet& source_keys,
            const CancelCheck& cancel, std::uint64_t jobs_in_flight) {
    return convert_and_write(image, input, output, options, on_conflict, source_keys, cancel,
                             encoder_threads_for_run(jobs_in_flight));
  };
}

std::optional<std::uint64_t> resize_step_pixels(std::uint32_t width, std::uint32_t height,
                                                const ConversionOptions& options) {
  const Result<TargetSize> target =
      compute_target_size(width, height, options.resize, options.lockAspectRatio, options.preventUpscale);
  if (!target.ok()) return std::nullopt;
  // Widening the first factor makes the product 64-bit: 70000 x 70000 is 4,900,000,000, which
  // would wrap in 32 bits.
  return std::uint64_t{target->resizeWidth} * target->resizeHeight;
}

std::uint64_t estimate_batch_job_memory(const std::filesystem::path& input, const ConversionOptions& options) {
  const Result<ImageInfo> info = read_image_info_guarded(input);
  if (!info.ok()) return batch_memory_estimate(std::nullopt, options.format);
  EstimateFacts facts{info->width, info->height, info->bitDepth, std::nullopt};
  const Result<TargetSize> target =
      compute_target_size(info->width, info->height, options.resize, options.lockAspectRatio, options.preventUpscale);
  // When no target size can be computed, the resized size stays empty and the estimate rests on
  // the source facts alone.
  if (target.ok()) facts.resized = std::make_pair(target->resizeWidth, target->resizeHeight);
  return batch_memory_estimate(facts, options.format);
}

void wire_batch_setup(BatchJobSetup& setup) {
  // Only an empty slot is filled, so a function the caller supplied is kept and a second call
  // changes nothing.
  if (!setup.convert) setup.convert = pipeline_convert_file_fn();
  if (!setup.estimate_memory) setup.estimate_memory = estimate_batch_job_memory;
}

void wire_multisize_setup(MultiSizeJobSetup& setup) {
  if (!setup.convert) setup.convert = pipeline_convert_and_write_fn();
  if (!setup.target_pixels) setup.target_pixels = resize_step_pixels;
}

}  // namespace korvane
