/*
 * Works out the path each input of a batch is written to. prepare_name_template settles what the
 * whole batch shares, and plan_batch_output_path then takes one input index, finds the folder,
 * fills in the token values and builds the path. A failure in finding the folder or the size is
 * returned for that input alone. Planning only reads the template, and nothing carries over from
 * one index to the next.
 */
#include "converter/output/name_template.h"

#include <time.h>

#include "converter/info/load_input.h"
#include "converter/output/batch_naming.h"
#include "converter/output/file_name_rules.h"
#include "converter/paths/path_parts.h"
#include "converter/pixels/size/target_size.h"
#include "text/utf8.h"

namespace korvane {
namespace {

std::string local_date_text() {
  const time_t now = ::time(nullptr);
  tm local{};
  if (::localtime_r(&now, &local) == nullptr) return "1970-01-01";
  char buffer[32];
  const std::size_t n = ::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
  return std::string(buffer, n);
}

}  // namespace

NameTemplate prepare_name_template(const BatchConversionRequest& request, PictureSizeReader read_size) {
  NameTemplate t;
  const auto pattern = non_blank_text(request.filenamePattern);
  t.pattern = pattern ? *pattern : std::string("{name}");
  t.uses_dimensions = pattern_uses_dimensions(t.pattern);
  // Taken once, so a batch that runs past midnight keeps one date in its names.
  t.date = local_date_text();
  t.request = &request;
  t.read_size = std::move(read_size);
  return t;
}

NameTemplate prepare_name_template(const BatchConversionRequest& request) {
  return prepare_name_template(request, read_picture_size);
}

Result<std::pair<std::uint32_t, std::uint32_t>> read_picture_size(const std::filesystem::path& input) {
  KV_ASSIGN_OR_RETURN(info, read_image_info_guarded(input));
  return std::make_pair(info.width, info.height);
}

std::optional<std::string> batch_output_dir(const BatchConversionRequest& request) {
  return non_blank_text(request.outputDir);
}

Result<std::filesystem::path> plan_batch_output_path(const NameTemplate& name_template, std::size_t index) {
  const BatchConversionRequest& request = *name_template.request;
  // at() throws std::out_of_range for an index past the last input, so callers must stay below the
  // count.
  const std::filesystem::path input(request.inputPaths.at(index));
  KV_ASSIGN_OR_RETURN(folder, batch_output_folder(input, batch_output_dir(request), request.baseDir,
                                                  request.preserveStructure));
  // Bytes that are not UTF-8 are replaced for the name text only; the input path keeps its raw
  // bytes for reading. An input without a stem gives an empty name.
  const auto stem_bytes = path_file_stem(input);
  const std::string stem = stem_bytes ? text::utf8_lossy(*stem_bytes) : std::string();

  NameTokenValues values;
  values.name = stem;
  // Reading the size can touch the file and fail, so a pattern without these tokens avoids both.
  if (name_template.uses_dimensions) {
    if (!name_template.read_size) return error_from_format_args(std::string("Internal error: no picture size reader"));
    KV_ASSIGN_OR_RETURN(size, name_template.read_size(input));
    KV_ASSIGN_OR_RETURN(target, compute_target_size(size.first, size.second, request.options.resize,
                                                    request.options.lockAspectRatio, request.options.preventUpscale));
    // The tokens show the size after the resize options, not the size of the input.
    values.width = target.resizeWidth;
    values.height = target.resizeHeight;
  }
  values.format = output_format_text(request.options.format);
  values.quality = request.options.quality;
  values.date = name_template.date;
  // Numbering starts at 1: index 0 of 12 inputs gives index 1 and count 12.
  values.index = index + 1;
  values.count = request.inputPaths.size();
  const std::string expanded = expand_name_pattern(name_template.pattern, values);
  return output_path_for_name(folder, expanded, stem, request.options.format);
}

}  // namespace korvane
