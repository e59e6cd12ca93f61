/*
 * Explains in words why a folder path cannot be created, by walking it from the front and
 * examining each growing prefix until one exists that is not a folder.
 */
#include "converter/paths/folder_obstacle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "converter/errors/app_error.h"

namespace korvane {
namespace {

std::string link_target(const std::filesystem::path& link) {
  char target[4096];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  // readlink adds no terminating zero, so the text is built from the returned length; a failure
  // gives an empty text.
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::string> obstacle_at(const std::filesystem::path& path) {
  struct stat own;
  // A component that cannot be looked up, such as a missing one, is no obstacle.
  if (::lstat(path.c_str(), &own) != 0) return std::nullopt;
  const std::string shown = path_plain_text(path.native());
  if (S_ISDIR(own.st_mode)) return std::nullopt;
  if (S_ISLNK(own.st_mode)) {
    struct stat followed;
    // stat follows the link, so a link to a folder passes like a folder.
    if (::stat(path.c_str(), &followed) == 0) {
      if (S_ISDIR(followed.st_mode)) return std::nullopt;
      return fmt::format("{} is a link to a file, not a folder", shown);
    }
    const std::string target = link_target(path);
    if (target.empty()) return fmt::format("{} is a link that leads to no folder", shown);
    return fmt::format("{} is a link to {}, which does not exist", shown, path_plain_text(target));
  }
  if (S_ISREG(own.st_mode)) return fmt::format("{} is a file, not a folder", shown);
  return fmt::format("{} is not a folder", shown);
}

}  // namespace

std::optional<std::string> describe_folder_obstacle(const std::filesystem::path& folder) {
  std::filesystem::path prefix;
  for (const std::filesystem::path& part : folder) {
    // Appending an empty part, as a trailing slash gives, would end the prefix in a separator and
    // make lstat follow a link.
    if (part.empty() || part == ".") continue;
    prefix /= part;
    // These join the prefix but are not examined: "/a/../b" checks "/a" and then "/a/../b".
    if (part == "/" || part == "..") continue;
    if (auto obstacle = obstacle_at(prefix)) return obstacle;
  }
  return std::nullopt;
}

}  // namespace korvane
