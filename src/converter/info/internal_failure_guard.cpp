/*
 * Copies the fault's text into an owned string for the shared builder of internal errors; a fault
 * without text arrives there as an empty string.
 */
#include "converter/info/internal_failure_guard.h"

#include <string>

#include "converter/runner/job_support.h"

namespace korvane {

AppError internal_failure(std::string_view what) { return internal_failure_error(std::string(what)); }

}  // namespace korvane
