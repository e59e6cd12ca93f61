/*
 * Turns one source image into an icon file with several sizes. The body takes the conversion slot,
 * and then the steps run in order: sizes and cancel state, loading, name reservation, rendering,
 * writing. Everything after loading runs under the failure guard and returns errors as values, so
 * an early return gives back the name reservation first and the slot after it. The session totals
 * change only once an icon has been written.
 */
#include "converter/commands/write_ico.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "converter/commands/output_path_checks.h"
#include "converter/commands/session_totals.h"
#include "converter/info/internal_failure_guard.h"
#include "converter/info/load_input.h"
#include "converter/output/icon_file.h"
#include "converter/output/icon_set.h"
#include "converter/output/import_export.h"
#include "converter/output/name_reservation.h"
#include "converter/output/write_output.h"
#include "converter/records/conversion_result_json.h"
#include "converter/runner/source_keys.h"
#include "converter/state/converter_state.h"

namespace korvane {
namespace {

constexpr const char* kAnimationWarning = "Animated image: only the first frame was converted";

// A path that does not exist or cannot be examined gives false instead of an exception, which is
// the usual case for a new icon.
bool names_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// Adds whole seconds and the rest in nanoseconds, cutting off fractions: 2.3457 s gives 2 * 1000 +
// 345700000 / 1000000 = 2345. The clock is steady, so a later reading minus an earlier one is not
// negative and the unsigned casts do not wrap.
std::uint64_t whole_milliseconds(std::chrono::steady_clock::duration elapsed) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
  return static_cast<std::uint64_t>(seconds.count()) * 1000 + static_cast<std::uint64_t>(nanos.count()) / 1000000;
}

// Everything after the picture is loaded, under the fault guard.
Result<ConversionResult> write_icon(ConverterState& state, const WriteIcoArgs& args, const LoadedImage& image,
                                    std::chrono::steady_clock::time_point start) {
  // run_write_ico made the same call only as a check and dropped its result, so the list is worked
  // out again here for use.
  KV_ASSIGN_OR_RETURN(sizes, normalize_icon_sizes(args.sizes));
  const std::filesystem::path output(args.outputPath);
  if (lowercase_extension(output) != "ico") {
    return error_from_format_args("The icon file name must end in .ico: {}", path_plain_text(args.outputPath));
  }
  if (names_folder(output)) {
    return error_from_format_args("Output path resolves to a directory, expected a file: {}",
                                  path_quoted_text(args.outputPath));
  }

  const OnConflict policy = args.onConflict.value_or(OnConflict::Rename);
  // The source's keys are needed twice: when the name is reserved and again when the bytes are
  // written.
  const PathKeySet sources = source_key_set(std::filesystem::path(args.inputPath));
  PathKeySet claimed;
  ReservationOutcome reservation = reserve_output_name(output, 0, policy, sources, claimed);
  // A skipped name comes back as an error, because this command has a single result and no reply
  // for a file left alone.
  if (reservation.skipped()) return AppError::message(std::move(reservation.skip().message));
  if (reservation.failed()) return std::move(reservation.error());
  // Given back to the registry when this goes, on every way out.
  ReservedOutput reserved = std::move(reservation.reservation());

  const CancelCheck cancel = [&state] { return is_cancel_requested(state); };
  const DecodedImage& source = image.decoded;
  std::span<const std::uint8_t> profile;
  // The span only borrows the profile from the loaded image, which outlives the render; it stays
  // empty when the source has no profile.
  if (source.metadata.icc) profile = *source.metadata.icc;
  KV_ASSIGN_OR_RETURN(icon, render_icon_set(source.picture, profile, sizes, cancel));
  // Catches a cancel that arrived while the last size was being rendered, before the icon bytes
  // are written.
  if (cancel()) return error_cancelled();

  KV_ASSIGN_OR_RETURN(written, write_output_bytes(icon, reserved, policy, sources));
  // The write can still report a skip although the reservation went through, and this becomes an
  // error as well.
  if (written.skipped) {
    return error_from_format_args("Output file already exists: {}", path_plain_text(written.path.native()));
  }

  ConversionResult result;
  result.inputPath = args.inputPath;
  result.outputPath = path_plain_text(written.path.native());
  result.originalSize = image.size;
  result.newSize = icon.size();
  result.reductionPercent = reduction_percent(result.originalSize, result.newSize);
  // Relies on the normalised sizes being in ascending order and not empty: for 16, 32 and 256 the
  // result says 256 by 256.
  result.width = sizes.back();
  result.height = sizes.back();
  result.durationMs = whole_milliseconds(std::chrono::steady_clock::now() - start);
  if (source.multiFrame) result.warnings.emplace_back(kAnimationWarning);
  return result;
}

Result<ConversionResult> run_write_ico(ConverterState& state, const WriteIcoArgs& args) {
  // A bad size list is refused here, before time is spent on loading the source.
  KV_TRY(normalize_icon_sizes(args.sizes));
  if (is_cancel_requested(state)) return error_cancelled();
  KV_ASSIGN_OR_RETURN(image, load_input_cached(state, std::filesystem::path(args.inputPath), true));
  // The clock starts after loading, so durationMs leaves out reading and decoding the source.
  const auto start = std::chrono::steady_clock::now();
  return run_guarded([&] { return write_icon(state, args, *image, start); });
}

}  // namespace

ConversionOutcome write_ico_body(ConverterState& state, const WriteIcoArgs& args) {
  // The slot lives until this function returns, so it is still held while the totals are updated
  // and the reply is written.
  std::optional<ConversionSlot> slot = ConversionSlot::take(state);
  if (!slot) return CommandReply::error("A conversion is already in progress");
  Result<ConversionResult> written = run_write_ico(state, args);
  if (!written.ok()) return CommandReply::error(error_into_user_text(std::move(written).error()));
  add_to_session_totals(state, 0, 1);
  return CommandReply::value(write_conversion_result_json(written.value()));
}

CommandReply write_ico(ConverterState& state, const WriteIcoArgs& args) {
  if (auto refusal = validate_output_file_path(args.outputPath)) return CommandReply::error(std::move(*refusal));
  return run_blocking_command([&] { return write_ico_body(state, args); });
}

}  // namespace korvane
