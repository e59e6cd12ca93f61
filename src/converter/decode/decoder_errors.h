#pragma once

#include <string>
#include <string_view>

#include "converter/decode/input_format.h"
#include "converter/errors/app_error.h"

namespace korvane {

// "Format error decoding Png: <what>": the data broke a rule of the format.
ImageLibError format_error(InputFormat format, std::string_view what);
// "The decoder for Bmp does not support the format features <feature>".
ImageLibError unsupported_feature_error(InputFormat format, std::string_view feature);
// An allocation or size limit was exceeded (becomes the too-large sentence).
ImageLibError limit_error(std::string_view what = "Memory limit exceeded");
// An allocation failed although the budget allowed it: the system has no memory to give.
ImageLibError out_of_memory_error();
// An I/O failure while the decoder read its file.
ImageLibError io_decode_error(const AppError& error);

}  // namespace korvane
