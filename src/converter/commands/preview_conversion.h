#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "converter/commands/command_frame.h"
#include "converter/pipeline/convert_in_memory.h"
#include "converter/records/conversion_options.h"

namespace korvane {

class ConverterState;

// The arguments of preview_conversion, by their JSON keys.
struct PreviewConversionArgs {
  std::string inputPath;
  ConversionOptions options;
  std::optional<std::uint32_t> maxDim;
};

// The reply: the picture as the page shows it, the size of the real encoding and the
// final size.
struct PreviewResult {
  std::string dataUrl;
  std::uint64_t encodedSize = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool scaled = false;
};

// {"dataUrl":…,"encodedSize":n,"width":n,"height":n,"scaled":b}
std::string write_preview_result_json(const PreviewResult& result);

inline constexpr std::uint32_t kDefaultPreviewCap = 2048;
inline constexpr std::uint32_t kSmallestPreviewCap = 256;
inline constexpr std::uint32_t kLargestPreviewCap = 4096;

// The bound on the preview's longer side: 2048 without `maxDim`, else `maxDim` held to
// 256..4096.
std::uint32_t preview_cap(std::optional<std::uint32_t> max_dim);

// The MIME type the page receives for an output format (AVIF previews travel as PNG).
const char* preview_mime_type(OutputFormat format);

// The conversion step of a preview (convert_in_memory unless a test puts another in).
using PreviewConvertFn = std::function<Result<ConvertedImage>(const LoadedImage& image, const ConversionOptions& options,
                                                              std::uint32_t cap, const CancelCheck& cancel)>;

// The body of preview_conversion: one preview at a time in the process; a request waiting
// for its turn gives up ("Conversion cancelled") when a newer request for the same file
// arrives or the preview generation moves (cancel_preview, cancel_conversion), and a
// running one when the generation moves. Decodes through the last-picture slot behind the
// preview memory gate, converts with the options and the cap, and replies the
// PreviewResult. The slot, the memory, the picture and the running-previews count are
// given back on every way out, a fault included.
ConversionOutcome preview_conversion_body(ConverterState& state, const PreviewConversionArgs& args,
                                          const PreviewConvertFn& convert = {});

// The command: the body through the frame (no checks before it).
CommandReply preview_conversion(ConverterState& state, const PreviewConversionArgs& args);

}  // namespace korvane
