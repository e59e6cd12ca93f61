/*
 * Sends one path to GIO's trash call and turns the GError it may leave into an Outcome.
 */
#include "platform/trash.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace korvane::platform {

Outcome move_path_to_trash(const std::filesystem::path& path) {
  // GIO wants an absolute path; the path bytes are handed over as they are.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // Without a known current folder the path goes to GIO as given.
  if (ec) absolute = path;
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(
      g_file_new_for_path(absolute.c_str()), &g_object_unref);
  GError* error = nullptr;
  if (g_file_trash(file.get(), nullptr, &error)) return Outcome::success();
  std::string text = error != nullptr && error->message != nullptr ? error->message
                                                                   : "the Trash service failed";
  // The error owns its message, so it is freed only after text has copied it.
  if (error != nullptr) g_error_free(error);
  return Outcome::failure(std::move(text));
}

}  // namespace korvane::platform
