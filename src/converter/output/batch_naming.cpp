/*
 * Decides where a converted picture goes: first the folder, then the file name inside it. A given
 * output folder wins and may gain the input's subfolder below the base; without one, the output
 * lands beside the input, and the base folder and structure flag play no part. Paths are only
 * computed here: no folder is created, and no check is made for an existing file.
 */
#include "converter/output/batch_naming.h"

#include "converter/output/file_name_rules.h"
#include "converter/paths/path_keys.h"
#include "converter/paths/path_parts.h"
#include "text/unicode.h"

namespace korvane {
namespace {

// The input's folder below the base folder, when there is one.
std::optional<std::filesystem::path> folder_below_base(const std::filesystem::path& input, const std::string& base_dir) {
  const std::filesystem::path absolute = path_absolute_form(input);
  const auto parent = path_parent(absolute);
  if (!parent) return std::nullopt;
  const std::filesystem::path base = path_absolute_form(base_dir);
  // The absolute spellings are compared first. Only if that finds no relation are both sides made
  // canonical, which lets a base reached through a link still match; when either cannot be made
  // canonical, there is no subfolder.
  if (auto rel = relative_folder_under(*parent, base)) return rel;
  const auto canonical_parent = canonical_path(*parent);
  const auto canonical_base = canonical_path(base);
  if (!canonical_parent || !canonical_base) return std::nullopt;
  return relative_folder_under(*canonical_parent, *canonical_base);
}

}  // namespace

std::optional<std::string> non_blank_text(const std::optional<std::string>& text) {
  // Trimming serves only the test; text that is not blank is returned with its surrounding spaces.
  if (!text || text::trim_white_space(*text).empty()) return std::nullopt;
  return text;
}

Result<std::filesystem::path> batch_output_folder(const std::filesystem::path& input,
                                                  const std::optional<std::string>& output_dir,
                                                  const std::optional<std::string>& base_dir, bool preserve_structure) {
  if (output_dir) {
    const std::filesystem::path folder(*output_dir);
    const auto base = non_blank_text(base_dir);
    if (base && preserve_structure) {
      const auto rel = folder_below_base(input, *base);
      // With base /in and output /out, the input /in/a/b.png goes to /out/a. An input directly in
      // /in has an empty relative folder and goes to /out, as does one outside the base.
      if (rel && !rel->empty()) return folder / *rel;
    }
    return folder;
  }
  const std::string& native = input.native();
  // Only this branch needs an absolute input, since the result is the input's own folder.
  if (native.empty() || native.front() != '/') {
    return error_from_format_args("Input path must be absolute: {}", path_plain_text(native));
  }
  const auto parent = path_parent(input);
  if (!parent || parent->empty()) return error_input_path_has_no_folder(native);
  return *parent;
}

std::filesystem::path output_path_for_name(const std::filesystem::path& folder, std::string_view expanded,
                                           std::string_view stem, OutputFormat format) {
  std::string name = sanitize_file_name(expanded);
  // The fallbacks run in order: the expanded name, then the stem, then a fixed word, so the part
  // before the extension is never empty.
  if (name.empty()) name = sanitize_file_name(stem);
  if (name.empty()) name = "output";
  name += '.';
  name += output_format_text(format);
  return folder / name;
}

}  // namespace korvane
