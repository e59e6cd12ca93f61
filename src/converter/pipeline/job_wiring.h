#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "converter/encode/encoder_threads.h"
#include "converter/records/conversion_options.h"
#include "converter/runner/batch_job.h"
#include "converter/runner/multisize_job.h"

namespace korvane {

// The thread share of each of `jobs` conversions running at once: a run never has more
// conversions in flight than it has workers, one per processor at most.
EncoderThreads encoder_threads_for_run(std::uint64_t jobs);

// convert_file and convert_and_write as the runner's converter steps. Each conversion takes
// its share of the machine (encoder, resampler and decoder threads) from the jobs in flight
// when it was admitted, so a run whose memory gate lets few large pictures through at once
// still uses every processor. The output never depends on the share.
ConvertFileFn pipeline_convert_file_fn();
ConvertAndWriteFn pipeline_convert_and_write_fn();

// A batch job's memory estimate from the input's picture facts (read without decoding) and
// the resize step of the options; an input whose facts cannot be read counts as a
// 24-megapixel picture.
std::uint64_t estimate_batch_job_memory(const std::filesystem::path& input, const ConversionOptions& options);

// Pixels of the resize step (not a later crop) for a source size and options; none when the
// target size cannot be computed.
std::optional<std::uint64_t> resize_step_pixels(std::uint32_t width, std::uint32_t height,
                                                const ConversionOptions& options);

// Puts the pipeline into the seams a command left empty: the converter step (sharing the
// machine among the jobs in flight) and the memory estimate.
void wire_batch_setup(BatchJobSetup& setup);
void wire_multisize_setup(MultiSizeJobSetup& setup);

}  // namespace korvane
