#pragma once

// Stand-ins for shared records that other parts of the converter provide. Each mirrors the
// record's fields as korvane-cli reads them; when the shared record is in place, its
// stand-in here is replaced by a using-declaration.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "converter/errors/app_error.h"
#include "converter/info/image_info.h"
#include "converter/records/conversion_result.h"
#include "converter/records/on_conflict.h"

namespace korvane::cli {

// Polled by the pipeline between its stages; true stops the work.
using CancelCheck = std::function<bool()>;

// The answer of a conversion to a chosen path.
struct PathConverted {
  ConversionResult result;
  std::filesystem::path final_path;                 // where the picture finally is
  std::optional<std::filesystem::path> requested;   // set when final_path is another path
  bool replaced_existing = false;
};
struct PathSkipped {
  std::filesystem::path requested;
};
using PathOutcome = std::variant<PathConverted, PathSkipped, AppError>;

}  // namespace korvane::cli
