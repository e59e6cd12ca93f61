/*
 * Reads the facts of one picture through the given services and prints them, or prints one error
 * line. The report is written only after the read has succeeded, so a failure leaves standard
 * output untouched, and the return value tells the caller which of the two happened.
 */
#include "cli/info_printer.h"

#include <exception>

#include <fmt/format.h>

#include "cli/report_lines.h"
#include "converter/errors/app_error.h"

namespace korvane::cli {
namespace {

// The reader guards its own faults; this keeps one from ending the process all the same.
Result<ImageInfo> read_guarded(const CliServices& services, const std::filesystem::path& input) {
  try {
    // A failed Result passes through as it is; only a thrown fault is turned into an error here.
    return services.info(input);
  } catch (const std::exception& fault) {
    // A null or empty text is reported as "unknown cause".
    const char* what = fault.what();
    return AppError::message(fmt::format("Internal error while processing this image ({})",
                                         what != nullptr && what[0] != '\0' ? what : "unknown cause"));
  } catch (...) {
    return AppError::message("Internal error while processing this image (unknown cause)");
  }
}

}  // namespace

int run_info(const std::filesystem::path& input, const CliServices& services, CliConsole& console) {
  const Result<ImageInfo> facts = read_guarded(services, input);
  if (!facts.ok()) {
    console.err(fmt::format("error: Failed to read {}: {}\n", path_plain_text(input.native()),
                            error_chain_text(facts.error())));
    return 1;
  }
  const ImageInfo& info = facts.value();
  console.out(fmt::format(
      "file:     {}\n"
      "name:     {}\n"
      "size:     {} ({} bytes)\n"
      "format:   {}\n"
      "dims:     {}\u00d7{}\n"
      "color:    {}-bit{}\n",
      info.path, info.name, format_byte_size(info.size), info.size, info.format, info.width, info.height,
      static_cast<unsigned>(info.bitDepth), info.hasAlpha ? " + alpha" : ""));
  return 0;
}

}  // namespace korvane::cli
