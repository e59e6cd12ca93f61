/*
 * Names a conversion's output, decides whether it may replace a file already there, and words the
 * note shown when the result landed elsewhere. Paths are compared by key. The key sets belong to
 * the caller, which must record each output as written for later jobs to see it.
 */
#include "cli/output_placement.h"

#include <fmt/format.h>

#include "converter/paths/path_parts.h"
#include "cli/value_parsers.h"
#include "converter/errors/app_error.h"

namespace korvane::cli {

namespace fs = std::filesystem;

fs::path output_file_name(const fs::path& source, OutputFormat format) {
  const auto stem = path_file_stem(source);
  std::string out = stem ? std::string(*stem) : std::string("output");
  // Appended as text: replace_extension on the stem holiday.photo would drop ".photo".
  out += '.';
  out += output_format_keyword(format);
  return fs::path(std::move(out));
}

OnConflict job_conflict_policy(const fs::path& planned, bool overwrite, const PathKeySet& source_keys,
                               const PathKeySet& written_keys) {
  if (!overwrite) return OnConflict::Rename;
  const std::string key = path_key(planned);
  // With --overwrite, a.png and a.jpg both planned as a.webp would otherwise replace one another.
  if (written_keys.count(key) != 0 || source_keys.count(key) != 0) return OnConflict::Rename;
  return OnConflict::Overwrite;
}

std::optional<std::string> converted_note(const fs::path& source, const std::optional<fs::path>& requested,
                                          const fs::path& written, const PathKeySet& source_keys) {
  if (!requested) return std::nullopt;
  const std::string written_text = path_plain_text(written.native());
  // Tested before the source set, which may hold this source too and would then give the less
  // exact note.
  if (same_path_key(*requested, source)) {
    return fmt::format("  note: the result would have replaced its own source, so it was written as {} instead.\n",
                       written_text);
  }
  const std::string requested_text = path_plain_text(requested->native());
  if (source_keys.count(path_key(*requested)) != 0) {
    return fmt::format(
        "  note: the result would have replaced {}, which this run also converts, so it was written as {} "
        "instead.\n",
        requested_text, written_text);
  }
  return fmt::format(
      "  note: {} already exists and was kept; the result was written as {}. Use --overwrite to replace existing "
      "files.\n",
      requested_text, written_text);
}

}  // namespace korvane::cli
