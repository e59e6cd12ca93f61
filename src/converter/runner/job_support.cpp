/*
 * Turns exceptions thrown by a conversion into ordinary failed outcomes, so callers handle one
 * kind of result. An exception not derived from std::exception has no text and is reported as
 * "unknown cause".
 */
#include "converter/runner/job_support.h"

#include <fmt/format.h>

namespace korvane {

AppError internal_failure_error(const std::string& what) {
  return AppError::message(
      fmt::format("Internal error while processing this image ({})", what.empty() ? "unknown cause" : what));
}

FileOutcome guarded_conversion(const std::function<FileOutcome()>& convert) {
  try {
    return convert();
  } catch (const std::exception& fault) {
    return FileFailed{internal_failure_error(fault.what())};
  } catch (...) {
    return FileFailed{internal_failure_error({})};
  }
}

}  // namespace korvane
