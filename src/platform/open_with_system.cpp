#include "platform/open_with_system.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <system_error>

namespace korvane::platform {
namespace {

Outcome failure_from(GError* error, const char* fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return Outcome::failure(std::move(text));
}

}  // namespace

Outcome open_with_default_handler(const std::filesystem::path& path) {
  // A URI needs an absolute path; the path's bytes are handed over as they are.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  GError* error = nullptr;
  std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(absolute.c_str(), nullptr, &error), &g_free);
  if (!uri) return failure_from(error, "the path cannot be written as a URI");
  if (g_app_info_launch_default_for_uri(uri.get(), nullptr, &error)) return Outcome::success();
  return failure_from(error, "no application could open it");
}

}  // namespace korvane::platform
