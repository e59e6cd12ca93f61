#pragma once

#include <string>
#include <variant>

#include "converter/errors/app_error.h"
#include "converter/records/conversion_result.h"

namespace korvane {

// What converting one file came to: a written output with its result, nothing written
// because the output exists under the skip policy ("Output file already exists: ..."), or
// an error. A cancelled conversion is a failure whose chain holds the cancellation, which
// callers recognise with `is_cancellation_error`.
struct FileConverted {
  ConversionResult result;
};
struct FileSkipped {
  std::string reason;
};
struct FileFailed {
  AppError error;
};
using FileOutcome = std::variant<FileConverted, FileSkipped, FileFailed>;

}  // namespace korvane
