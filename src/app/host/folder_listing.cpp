/*
 * Lists one folder for the page after proving that its resolved path lies in a permitted folder.
 * The checks run from the text of the path to its resolved form, and the folder is opened only
 * once they have passed. Entries are gathered and sorted before any JSON is written, so an error
 * midway gives an error reply, not a partial list.
 */
#include "app/host/folder_listing.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "json/writer.h"
#include "platform/path_below.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  bool directory = false;
  bool file = false;
  bool symlink = false;
};

CommandReply cannot_list(std::string_view path, const std::error_code& error) {
  return CommandReply::error("Couldn't list " + std::string(path) + ": " + error.message());
}

}  // namespace

CommandReply list_folder_in_scope(const std::vector<fs::path>& scope_folders, std::string_view path) {
  if (path.empty() || path.front() != '/') return CommandReply::error("Path must be absolute: " + std::string(path));
  const CommandReply outside = CommandReply::error("Path is outside the folders the page may read: " + std::string(path));
  // A NUL would end the path early in every system call.
  if (path.find('\0') != std::string_view::npos) return outside;
  std::error_code error;
  // The scope is checked on the path with the links of its existing part resolved, before
  // anything tells whether the rest exists.
  const fs::path resolved = fs::weakly_canonical(fs::path(path), error);
  if (error) return cannot_list(path, error);
  // With /data/pics in scope, a link /data/pics/out that leads to /etc resolves to /etc and is
  // refused.
  const bool inside = std::any_of(scope_folders.begin(), scope_folders.end(),
                                  [&](const fs::path& folder) { return platform::is_at_or_below(resolved, folder); });
  if (!inside) return outside;

  std::vector<Entry> entries;
  fs::directory_iterator it(resolved, error);
  if (error) return cannot_list(path, error);
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    // Describes the link itself: a link to a folder has isSymlink true and isDirectory false.
    const fs::file_status status = it->symlink_status(error);
    if (error) return cannot_list(path, error);
    entries.push_back(Entry{it->path().filename().string(), fs::is_directory(status), fs::is_regular_file(status),
                            fs::is_symlink(status)});
  }
  // A failed increment turns the iterator into the end one, so the loop stops normally and the
  // error shows only here.
  if (error) return cannot_list(path, error);
  // Compares bytes, so "Z.png" comes before "a.png".
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

  json::Writer w;
  w.begin_array();
  for (const Entry& entry : entries) {
    w.begin_object();
    w.key("name");
    w.string(entry.name);
    w.key("isDirectory");
    w.boolean(entry.directory);
    w.key("isFile");
    w.boolean(entry.file);
    w.key("isSymlink");
    w.boolean(entry.symlink);
    w.end_object();
  }
  w.end_array();
  return CommandReply::value(w.take());
}

}  // namespace korvane
