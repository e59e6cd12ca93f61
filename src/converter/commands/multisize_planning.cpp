/*
 * Plans a single output of a run that converts one picture to several sizes. For the size at an
 * index it checks the suffix, merges the size's settings into the request's options, validates the
 * resulting resize, builds the file name and reserves it in the run's claims. A refusal, a skip or
 * an error comes back as a slot value, so one size's outcome can be kept beside the others.
 */
#include "converter/commands/multisize_planning.h"

#include <fmt/format.h>

#include <utility>

#include "converter/output/file_name_rules.h"
#include "converter/output/name_reservation.h"
#include "converter/paths/path_parts.h"
#include "converter/pixels/size/target_size.h"
#include "text/utf8.h"

namespace korvane {
namespace {

bool is_forbidden_in_suffix(char32_t c) { return is_reserved_name_character(c) || is_control_character(c); }

}  // namespace

ResizeMode size_resize_mode(const SizeSpec& size) {
  // Both sides are tested first because the one-side cases below ignore the mode. With both set,
  // any mode other than Cover means fit_within.
  if (size.width && size.height) {
    if (size.mode == SizeMode::Cover) return ResizeMode::cover(*size.width, *size.height);
    return ResizeMode::fit_within(*size.width, *size.height);
  }
  if (size.width) return ResizeMode::width(*size.width);
  if (size.height) return ResizeMode::height(*size.height);
  return ResizeMode::none();
}

ConversionOptions size_options(const ConversionOptions& request_options, const SizeSpec& size) {
  ConversionOptions options = request_options;
  // Quality falls back to the request's value, but the resize is always replaced: a size with
  // neither side gives none, even when the request carried a resize.
  if (size.quality) options.quality = *size.quality;
  options.resize = size_resize_mode(size);
  return options;
}

std::optional<AppError> check_size_suffix(std::string_view suffix) {
  for (std::size_t pos = 0; pos < suffix.size();) {
    const text::Utf8Step step = text::next_utf8(suffix, pos);
    pos += step.length;
    // Bytes that are not valid UTF-8 are stepped over, not refused; only a decoded character can
    // match.
    if (step.valid && is_forbidden_in_suffix(step.code_point)) {
      return error_from_format_args(R"(Invalid filename suffix {}: it may not contain / \ : * ? " < > |)",
                                    path_quoted_text(suffix));
    }
  }
  return std::nullopt;
}

std::string multisize_stem(const std::filesystem::path& input) {
  const auto stem = path_file_stem(input);
  if (!stem || stem->empty() || !text::is_valid_utf8(*stem)) return "output";
  return std::string(*stem);
}

std::filesystem::path size_folder(const MultiSizeRequest& request, std::size_t index) {
  const std::filesystem::path output_dir(request.outputDir);
  if (!request.subfolderPerSize) return output_dir;
  std::string name = sanitize_file_name(request.sizes[index].name);
  // The fallback number counts from one, so index 0 gives "size-1".
  if (name.empty()) name = sanitize_file_name(fmt::format("size-{}", index + 1));
  return output_dir / name;
}

MultiSizeOutputSlot::Value plan_size_output(const MultiSizeRequest& request, std::size_t index, std::string_view stem,
                                            OnConflict policy, const PathKeySet& sources, RunClaims& claims) {
  const SizeSpec& size = request.sizes[index];
  if (auto refused = check_size_suffix(size.suffix)) return SlotPlanError{std::move(*refused)};
  ConversionOptions options = size_options(request.options, size);
  if (Status valid = validate_resize_mode(options.resize); !valid.ok()) return SlotPlanError{std::move(valid).error()};

  // The name is joined as text, so dots in the stem survive: "photo.v2" with suffix "-small"
  // becomes "photo.v2-small" before the dot and the format's text are added.
  std::string file_name(stem);
  file_name += size.suffix;
  file_name += '.';
  file_name += output_format_text(options.format);
  ReservationOutcome outcome =
      reserve_output_name(size_folder(request, index) / file_name, 0, policy, sources, claims.names, claims.folders);
  if (outcome.reserved()) return SizedReservation{std::move(outcome.reservation()), std::move(options)};
  if (outcome.skipped()) return SlotSkip{std::move(outcome.skip().message)};
  return SlotPlanError{std::move(outcome.error())};
}

}  // namespace korvane
