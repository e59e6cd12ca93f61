#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "converter/commands/command_frame.h"
#include "converter/records/conversion_options.h"
#include "converter/records/on_conflict.h"

namespace korvane {

class ConverterState;

// Lets the page show one local picture file (the application's allow_file_preview).
using AllowPreviewFn = std::function<void(const std::filesystem::path& path)>;

// The arguments of convert_image, by their JSON keys.
struct ConvertImageArgs {
  std::string inputPath;
  std::string outputPath;
  ConversionOptions options;
  std::optional<OnConflict> onConflict;  // none: rename
};

// The body of convert_image: claims the converter ("A conversion is already in progress"
// when another run holds it), decodes the input through the last-picture slot, reserves the
// output name and writes the picture. Replies the ConversionResult as JSON, or the message
// text; a converted file adds to the session totals and is offered to `allow_preview`. The
// converter is released on every way out.
ConversionOutcome convert_image_body(ConverterState& state, const AllowPreviewFn& allow_preview,
                                     const ConvertImageArgs& args);

// The command: the output path is checked first (nothing is read and the converter is not
// touched when it is refused), then the body runs through the frame.
CommandReply convert_image(ConverterState& state, const AllowPreviewFn& allow_preview, const ConvertImageArgs& args);

}  // namespace korvane
