/*
 * Runs one file through loading, conversion and writing, and folds every ending into a
 * FileOutcome. convert_file loads the input and hands it to convert_and_write, which converts in
 * memory first and touches the output only once the encoded bytes are complete. Cancellation is
 * checked before loading and again just before the write.
 */
#include "converter/pipeline/convert_file.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <utility>

#include "converter/info/load_input.h"
#include "converter/output/write_output.h"
#include "converter/pipeline/convert_in_memory.h"
#include "converter/records/conversion_result.h"

namespace korvane {
namespace {

// Gives nothing both when the option is off and when the source has no usable time; the warning
// test in convert_and_write looks at the option again to tell the two apart.
std::optional<FileTime> source_time_of(const LoadedImage& image, const ConversionOptions& options) {
  if (!options.preserveFileDate) return std::nullopt;
  // Both zero means the system gave no usable time.
  if (image.modifiedSeconds == 0 && image.modifiedNanos == 0) return std::nullopt;
  return FileTime{image.modifiedSeconds, image.modifiedNanos};
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // A negative count would turn into a huge number in the unsigned cast.
  if (elapsed.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

FileOutcome convert_and_write(const LoadedImage& image, const std::filesystem::path& input, ReservedOutput& output,
                              const ConversionOptions& options, OnConflict on_conflict,
                              const PathKeySet& source_keys, const CancelCheck& cancel, EncoderThreads threads) {
  const auto start = std::chrono::steady_clock::now();

  // The empty size limit means no preview cap, so the file gets the full target size.
  Result<ConvertedImage> converted = convert_in_memory(image, options, std::nullopt, cancel, threads);
  if (!converted.ok()) return FileFailed{std::move(converted).error()};
  // This is the last check made here before the write, so a request that came in during encoding
  // still leaves no output.
  if (cancel_requested(cancel)) return FileFailed{error_cancelled()};
  ConvertedImage picture = std::move(converted).value();

  const std::optional<FileTime> source_time = source_time_of(image, options);
  Result<WriteOutcome> written = write_output(picture.encoded.bytes, output, on_conflict, source_keys, source_time);
  if (!written.ok()) return FileFailed{std::move(written).error()};
  // A skip is learned only from the write, after the conversion is done; the picture's warnings
  // are dropped with it.
  if (written->skipped) {
    return FileSkipped{fmt::format("Output file already exists: {}", path_plain_text(output.path().native()))};
  }

  // Warns only if the date was asked for: either the source had none to give or the writer could
  // not set it.
  if (options.preserveFileDate && (!source_time || !written->date_applied)) {
    picture.warnings.emplace_back(kFileDateNotCopiedWarning);
  }

  ConversionResult result;
  result.inputPath = path_plain_text(input.native());
  // The path comes from the write outcome because the writer may have chosen another numbered
  // name.
  result.outputPath = path_plain_text(written->path.native());
  result.originalSize = image.size;
  result.newSize = picture.encoded.bytes.size();
  result.reductionPercent = reduction_percent(result.originalSize, result.newSize);
  result.width = picture.width;
  result.height = picture.height;
  result.durationMs = elapsed_ms(start);
  result.warnings = std::move(picture.warnings);
  return FileConverted{std::move(result)};
}

FileOutcome convert_file(const std::filesystem::path& input, ReservedOutput& output,
                         const ConversionOptions& options, OnConflict on_conflict, const PathKeySet& source_keys,
                         const CancelCheck& cancel, EncoderThreads threads) {
  if (cancel_requested(cancel)) return FileFailed{error_cancelled()};
  // The decoder keeps to the conversion's share of the machine too.
  Result<LoadedImage> loaded = load_input_image(input, threads.per_encoder());
  if (!loaded.ok()) return FileFailed{std::move(loaded).error()};
  // The loaded image is only borrowed by the call and stays owned here until it returns.
  return convert_and_write(loaded.value(), input, output, options, on_conflict, source_keys, cancel, threads);
}

}  // namespace korvane
