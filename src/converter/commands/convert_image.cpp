#include "converter/commands/convert_image.h"

#include <memory>
#include <utility>
#include <variant>

#include "converter/commands/output_path_checks.h"
#include "converter/commands/session_totals.h"
#include "converter/info/load_input.h"
#include "converter/pipeline/convert_file.h"
#include "converter/pipeline/single_output_plan.h"
#include "converter/pixels/size/target_size.h"
#include "converter/records/conversion_result_json.h"
#include "converter/runner/job_support.h"
#include "converter/state/converter_state.h"

namespace korvane {
namespace {

struct WrittenImage {
  ConversionResult result;
  std::filesystem::path written;  // the path as the writer used it
};

// The conversion once the converter is held: a converted file, or the message.
std::variant<WrittenImage, std::string> convert_held(ConverterState& state, const ConvertImageArgs& args) {
  const OnConflict policy = args.onConflict.value_or(OnConflict::Rename);
  if (Status valid = validate_resize_mode(args.options.resize); !valid.ok()) return error_user_text(valid.error());
  // A cancel that arrived between the claim and here: no file is read.
  if (is_cancel_requested(state)) return error_user_text(error_cancelled());

  const std::filesystem::path input(args.inputPath);
  Result<std::shared_ptr<const LoadedImage>> image = load_input_cached(state, input, true);
  if (!image.ok()) return error_user_text(image.error());

  SingleOutputPlan plan = plan_single_output(input, std::filesystem::path(args.outputPath), args.options, policy);
  if (auto* failed = std::get_if<SinglePlanFailed>(&plan)) return error_user_text(failed->error);
  if (auto* skip = std::get_if<SinglePlanSkip>(&plan)) return std::move(skip->reason);
  auto& reserved = std::get<SinglePlanReserved>(plan);

  const CancelCheck cancel = [&state] { return is_cancel_requested(state); };
  FileOutcome outcome = guarded_conversion([&] {
    return convert_and_write(**image, input, reserved.output, args.options, policy, reserved.source_keys, cancel);
  });
  // The name goes back to the registry (the written file stays), then the picture reference.
  // The writer may have moved the output to another name, whose reservation it handed over.
  std::filesystem::path written = reserved.output.path();
  release_reserved_output(std::move(reserved.output));
  image.value().reset();

  if (auto* skipped = std::get_if<FileSkipped>(&outcome)) return std::move(skipped->reason);
  if (auto* failed = std::get_if<FileFailed>(&outcome)) return error_user_text(failed->error);
  return WrittenImage{std::move(std::get<FileConverted>(outcome).result), std::move(written)};
}

}  // namespace

ConversionOutcome convert_image_body(ConverterState& state, const AllowPreviewFn& allow_preview,
                                     const ConvertImageArgs& args) {
  std::optional<ConversionSlot> slot = ConversionSlot::take(state);
  if (!slot) return CommandReply::error("A conversion is already in progress");

  auto converted = convert_held(state, args);
  if (auto* message = std::get_if<std::string>(&converted)) return CommandReply::error(std::move(*message));
  const auto& [result, written] = std::get<WrittenImage>(converted);
  add_to_session_totals(state, bytes_saved(result.originalSize, result.newSize), 1);
  if (allow_preview) allow_preview(written);
  return CommandReply::value(write_conversion_result_json(result));
}

CommandReply convert_image(ConverterState& state, const AllowPreviewFn& allow_preview, const ConvertImageArgs& args) {
  if (auto refusal = validate_output_file_path(args.outputPath)) return CommandReply::error(std::move(*refusal));
  return run_blocking_command([&] { return convert_image_body(state, allow_preview, args); });
}

}  // namespace korvane
