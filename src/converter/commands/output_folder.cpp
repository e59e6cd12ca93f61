/*
 * Creates a folder chain, confirms that a folder is there, and words any failure for the user.
 */
#include "converter/commands/output_folder.h"

#include <system_error>

#include "converter/errors/app_error.h"

namespace korvane {

std::optional<std::string> create_output_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!ec && std::filesystem::is_directory(folder, ec)) return std::nullopt;
  // is_directory can answer false without an error; the code set here gives the message a cause.
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  return error_user_text(io_error_context(IoError::from_errno(ec.value()), "Failed to create output directory"));
}

}  // namespace korvane
