#pragma once

#include <filesystem>
#include <memory>

#include "converter/decode/format_decoder.h"
#include "converter/decode/input_format.h"
#include "converter/errors/result.h"

namespace korvane {

// A ready decoder and whether the file is an animation whose first frame it decodes.
struct OpenedDecoder {
  std::unique_ptr<FormatDecoder> decoder;
  bool multiFrame = false;
};

// Builds the decoder for a file of a detected format. Errors: "Failed to open input file"
// over the system's error; "Unsupported input format: <Code>" for codes without a decoder;
// a decoder that cannot be built gives its error through `decode_error_to_error`.
// `max_threads` (0: no limit) caps the threads of decoders that use several (AVIF).
Result<OpenedDecoder> open_format_decoder(const std::filesystem::path& path, InputFormat format,
                                          unsigned max_threads = 0);

}  // namespace korvane
