/*
 * Works out which location to show for a path, passes it to the given opener and turns the result
 * into a reply; the shorter overload supplies the desktop's opener.
 */
#include "converter/commands/open_path.h"

#include <string>
#include <system_error>

#include "converter/paths/path_parts.h"
#include "platform/open_with_system.h"

namespace korvane {

CommandReply open_path(std::string_view path_text, const OpenWithSystemFn& open) {
  const std::filesystem::path path{std::string(path_text)};
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // The status follows links, so a link whose target is gone is reported as not existing.
  if (ec || !std::filesystem::exists(status)) {
    return CommandReply::error("Path does not exist: " + std::string(path_text));
  }
  std::filesystem::path target = path;
  // For example "a/b.png" opens "a", while a folder stays its own target.
  if (std::filesystem::is_regular_file(status)) {
    // A file in the current folder has an empty parent: that folder is ".".
    if (const auto parent = path_parent(path)) target = parent->empty() ? std::filesystem::path(".") : *parent;
  }
  const platform::Outcome opened = open(target);
  if (!opened.ok()) return CommandReply::error("Failed to open path: " + opened.error());
  return CommandReply::null();
}

CommandReply open_path(std::string_view path) { return open_path(path, platform::open_with_default_handler); }

}  // namespace korvane
