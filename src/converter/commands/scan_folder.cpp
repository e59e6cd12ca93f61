/*
 * Checks that a folder path is absolute, readable and a directory, then scans it and turns what
 * was found into one JSON text. The JSON is written only after the whole scan has succeeded, so a
 * failure at any step returns its error alone. The command runs the body as a blocking command,
 * and the body runs the work under the failure guard.
 */
#include "converter/commands/scan_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "converter/info/internal_failure_guard.h"
#include "converter/output/folder_scan.h"
#include "json/writer.h"

namespace korvane {
namespace {

std::string write_scan_result_json(const std::string& base_dir, const ScanAccumulator& found) {
  json::Writer w;
  w.begin_object();
  w.key("baseDir");
  w.string(base_dir);
  w.key("files");
  w.begin_array();
  for (const std::filesystem::path& file : found.files) w.string(file.native());  // invalid UTF-8 as U+FFFD
  w.end_array();
  w.key("unsupported");
  w.u64(found.unsupported);
  w.end_object();
  return w.take();
}

Result<std::string> run_scan(const ScanFolderArgs& args) {
  const std::string& path = args.path;
  // The empty test comes first because front() on an empty string is undefined.
  if (path.empty() || path.front() != '/') return error_from_format_args("Folder path must be absolute: {}", path_plain_text(path));
  struct stat st;
  // stat follows symbolic links, so a link to a folder passes the folder check below.
  if (::stat(path.c_str(), &st) != 0) {
    return io_error_context(IoError::from_errno(errno), fmt::format("Cannot read folder {}", path_plain_text(path)));
  }
  if (!S_ISDIR(st.st_mode)) return error_from_format_args("Not a folder: {}", path_plain_text(path));
  ScanAccumulator found;
  KV_TRY(scan_folder_images(path, args.recursive, 0, found));
  return write_scan_result_json(path, found);
}

}  // namespace

ConversionOutcome scan_folder_body(const ScanFolderArgs& args) {
  return outcome_of(run_guarded([&] { return run_scan(args); }));
}

CommandReply scan_folder(const ScanFolderArgs& args) {
  return run_blocking_command([&] { return scan_folder_body(args); });
}

}  // namespace korvane
