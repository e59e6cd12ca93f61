/*
 * Converts a picture in memory and returns it as a data URL with its encoded size and dimensions.
 * A request object first obtains the slot, then the memory, and only then is the picture loaded
 * through the converter state. The conversion runs under a guard, with checks between the slow
 * steps that drop the result once the request is superseded. AVIF output takes an extra step that
 * turns it into PNG for display.
 */
#include "converter/commands/preview_conversion.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "converter/commands/picture_command_support.h"
#include "converter/info/internal_failure_guard.h"
#include "converter/info/load_input.h"
#include "converter/pipeline/avif_preview_png.h"
#include "converter/pipeline/preview_registry.h"
#include "converter/pixels/size/target_size.h"
#include "json/writer.h"
#include "text/base64.h"

namespace korvane {
namespace {

Result<ConvertedImage> convert_for_preview(const LoadedImage& image, const ConversionOptions& options,
                                           std::uint32_t cap, const CancelCheck& cancel) {
  // The thread count is read when the conversion starts, so it reflects the requests holding
  // memory at that moment.
  return convert_in_memory(image, options, cap, cancel, picture_command_threads());
}

// Steps after the picture is loaded, under the fault guard.
Result<PreviewResult> make_preview(const LoadedImage& image, const PreviewConversionArgs& args,
                                   const PreviewRequest& request, const PreviewConvertFn& convert) {
  KV_TRY(validate_resize_mode(args.options.resize));
  const std::uint32_t cap = preview_cap(args.maxDim);
  KV_ASSIGN_OR_RETURN(converted, convert(image, args.options, cap, request.cancel_check()));
  // A conversion can finish although its request has been superseded meanwhile; the result is then
  // dropped, not sent.
  if (request.superseded()) return error_cancelled();

  PreviewResult result;
  // Recorded before the AVIF branch empties the bytes. It is the length of the real encoding, not
  // of the PNG or the longer base64 text.
  result.encodedSize = converted.encoded.bytes.size();
  result.width = converted.width;
  result.height = converted.height;
  result.scaled = converted.scaled;
  const char* mime = preview_mime_type(args.options.format);
  if (args.options.format == OutputFormat::Avif) {
    KV_ASSIGN_OR_RETURN(png, avif_preview_png(converted.encoded.bytes, picture_command_threads().per_encoder()));
    // The AVIF is no longer needed: only its length goes into the reply.
    converted.encoded.bytes = {};
    // Checked again because making the PNG takes time in which the request may have been
    // superseded.
    if (request.superseded()) return error_cancelled();
    result.dataUrl = text::base64_data_url(mime, png);
  } else {
    result.dataUrl = text::base64_data_url(mime, converted.encoded.bytes);
  }
  return result;
}

Result<PreviewResult> run_preview(ConverterState& state, const PreviewConversionArgs& args,
                                  const PreviewConvertFn& convert) {
  const std::filesystem::path input(args.inputPath);
  PreviewRequest request(state, input);
  // The slot comes before the memory, so a request still waiting for its turn has reserved none,
  // and the memory is reserved before the picture is loaded.
  KV_TRY(request.wait_for_slot());
  KV_TRY(request.reserve_memory(estimate_decode_memory(input)));
  KV_ASSIGN_OR_RETURN(image, load_input_cached(state, input, true));
  return run_guarded([&] { return make_preview(*image, args, request, convert); });
  // The picture reference goes first, then the request gives back memory, slot and entry.
}

}  // namespace

std::string write_preview_result_json(const PreviewResult& result) {
  json::Writer w;
  w.begin_object();
  w.key("dataUrl");
  w.string(result.dataUrl);
  w.key("encodedSize");
  w.u64(result.encodedSize);
  w.key("width");
  w.u64(result.width);
  w.key("height");
  w.u64(result.height);
  w.key("scaled");
  w.boolean(result.scaled);
  w.end_object();
  return w.take();
}

std::uint32_t preview_cap(std::optional<std::uint32_t> max_dim) {
  if (!max_dim) return kDefaultPreviewCap;
  // For example 0 becomes 256, 1000 stays as it is and 10000 becomes 4096.
  return std::clamp(*max_dim, kSmallestPreviewCap, kLargestPreviewCap);
}

const char* preview_mime_type(OutputFormat format) {
  switch (format) {
    case OutputFormat::Webp: return "image/webp";
    case OutputFormat::Jpg: return "image/jpeg";
    // This label has to agree with the branch in make_preview that replaces the AVIF bytes with
    // PNG; change both together.
    case OutputFormat::Avif:
    case OutputFormat::Png: return "image/png";
  }
  // Reached only by a value outside the listed formats.
  return "image/png";
}

ConversionOutcome preview_conversion_body(ConverterState& state, const PreviewConversionArgs& args,
                                          const PreviewConvertFn& convert) {
  // An empty function selects convert_for_preview, which is what the command gets by passing no
  // converter.
  return outcome_of(run_preview(state, args, convert ? convert : PreviewConvertFn(convert_for_preview)),
                    write_preview_result_json);
}

CommandReply preview_conversion(ConverterState& state, const PreviewConversionArgs& args) {
  return run_blocking_command([&] { return preview_conversion_body(state, args); });
}

}  // namespace korvane
