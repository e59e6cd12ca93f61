/*
 * Loads input pictures for decoding, with a one-picture slot in the converter state to save
 * repeated decodes. Both slot-based loaders share one helper, which compares the file's current
 * identity with the slot, decodes on a mismatch and stores the result only when asked. The plain
 * loader neither looks at the slot nor catches exceptions; the helper adds that guard. The memory
 * estimate goes through the guarded facts reader, so a fault there gives the fixed fallback
 * figure.
 */
#include "converter/info/load_input.h"

#include <limits>

#include "converter/decode/decode_image.h"
#include "converter/decode/format_detection.h"
#include "converter/info/input_paths.h"
#include "converter/info/internal_failure_guard.h"
#include "converter/info/read_image_info.h"
#include "converter/state/converter_state.h"

namespace korvane {
namespace {

// The path comes last because comparing it may build two component keys, while a differing time or
// size already rules the file out.
bool same_file(const LoadedImage& image, const std::filesystem::path& resolved, const FileStamp& stamp) {
  return image.modifiedSeconds == stamp.modifiedSeconds && image.modifiedNanos == stamp.modifiedNanos &&
         image.size == stamp.size && path_equals(image.path, resolved);
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // Dividing the maximum by a finds the overflow before it happens; the test for a zero a also
  // keeps the division valid.
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Subtracting a from the maximum cannot wrap, whereas testing a + b afterwards would mean
  // looking at an already wrapped sum.
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

Result<std::shared_ptr<const LoadedImage>> load_through_slot(ConverterState& state, const std::filesystem::path& path,
                                                              bool remember, const ReducedSizeWanted& wanted) {
  return run_guarded([&]() -> Result<std::shared_ptr<const LoadedImage>> {
    const std::filesystem::path resolved = resolve_input_path(path);
    InputFileStatus status;
    IoError io;
    // Unreadable metadata skips the slot; the loader reports the problem in its own words.
    if (stat_input_file(path, status, io)) {
      std::shared_ptr<const LoadedImage> last = state.last_loaded_image();
      // A full picture in the slot also serves a request for a reduced one, so the wanted size is
      // not compared.
      if (last && same_file(*last, resolved, status.stamp)) return last;
    }
    // The loader reads the metadata again, so the identity stored with the picture comes from its
    // own read and not from the status above.
    KV_ASSIGN_OR_RETURN(loaded, load_input_image(path, 0, wanted));
    auto shared = std::make_shared<const LoadedImage>(std::move(loaded));
    if (remember) state.replace_last_loaded_image(shared);
    return std::shared_ptr<const LoadedImage>(std::move(shared));
  });
}

}  // namespace

Result<LoadedImage> load_input_image(const std::filesystem::path& path, unsigned max_threads,
                                     const ReducedSizeWanted& wanted) {
  InputFileStatus status;
  IoError io;
  if (!stat_input_file(path, status, io)) return io_error_context(std::move(io), "Failed to read input file");
  if (status.is_directory) {
    return error_from_format_args("Input path is a folder, not an image: {}", path_quoted_text(path.native()));
  }
  if (!status.is_regular) return error_not_a_regular_file(path);
  // The size ceiling is checked before the decoder is started.
  KV_TRY(check_input_size(status.stamp.size));
  LoadedImage image;
  image.path = resolve_input_path(path);
  // The stamp was taken before decoding. If the file is rewritten meanwhile, the picture carries
  // the old stamp, and a later lookup with the new one misses and decodes again.
  image.modifiedSeconds = status.stamp.modifiedSeconds;
  image.modifiedNanos = status.stamp.modifiedNanos;
  image.size = status.stamp.size;
  Result<DecodedImage> decoded = decode_image(path, max_threads, wanted);
  if (!decoded.ok()) return std::move(decoded).error();
  image.decoded = std::move(decoded).value();
  return image;
}

Result<std::shared_ptr<const LoadedImage>> load_input_cached(ConverterState& state, const std::filesystem::path& path,
                                                             bool remember) {
  return load_through_slot(state, path, remember, {});
}

Result<std::shared_ptr<const LoadedImage>> load_input_reduced(ConverterState& state, const std::filesystem::path& path,
                                                              const ReducedSizeWanted& wanted) {
  // Passing false for remember keeps a reduced picture out of the slot, where a later full-size
  // request for the same file would be given it.
  return load_through_slot(state, path, false, wanted);
}

Result<ImageInfo> read_image_info_guarded(const std::filesystem::path& path) {
  return run_guarded([&] { return read_image_info(path); });
}

std::uint64_t estimate_decode_memory(const std::filesystem::path& path) {
  const Result<ImageInfo> info = read_image_info_guarded(path);
  if (!info.ok()) return kUnknownDecodeMemory;
  // Widening one side first makes this a 64-bit product, which two 32-bit sides cannot overflow.
  std::uint64_t pixels = std::uint64_t{info->width} * info->height;
  if (info->bitDepth >= 9) pixels = saturating_mul(pixels, 2);
  // For 6000 x 4000 at 8 bits: 24000000 x 8 + 16777216 = 208777216. At 16 bits the pixel count is
  // doubled first, giving 400777216.
  return saturating_add(saturating_mul(pixels, 8), 16777216);
}

}  // namespace korvane
