#pragma once

#include <filesystem>

#include "converter/encode/encoder_threads.h"
#include "converter/info/loaded_image.h"
#include "converter/output/name_reservation.h"
#include "converter/paths/path_keys.h"
#include "converter/pipeline/file_outcome.h"
#include "converter/records/conversion_options.h"
#include "converter/records/on_conflict.h"
#include "converter/runner/cancel_check.h"

namespace korvane {

// Converts an already loaded picture and writes it atomically under the reserved output:
// Converted with its result, Skipped ("Output file already exists: <path>") when the output
// exists under the skip policy, or Failed. The writer may move the output to a new numbered
// name, whose reservation then replaces `output`; the caller releases whichever reservation
// it holds afterwards. A cancellation asked for before the write leaves no file behind.
// `durationMs` counts the conversion and the write, not the loading.
FileOutcome convert_and_write(const LoadedImage& image, const std::filesystem::path& input, ReservedOutput& output,
                              const ConversionOptions& options, OnConflict on_conflict,
                              const PathKeySet& source_keys, const CancelCheck& cancel,
                              EncoderThreads threads = EncoderThreads::single_job());

// Loads and decodes the input, then converts and writes it as convert_and_write does. The
// cancellation check is asked before the input is opened. This is the converter step of
// batch jobs and of conversions to a chosen path.
FileOutcome convert_file(const std::filesystem::path& input, ReservedOutput& output,
                         const ConversionOptions& options, OnConflict on_conflict, const PathKeySet& source_keys,
                         const CancelCheck& cancel, EncoderThreads threads = EncoderThreads::single_job());

// "The original's date could not be copied to the new file"
inline constexpr const char* kFileDateNotCopiedWarning = "The original's date could not be copied to the new file";

}  // namespace korvane
