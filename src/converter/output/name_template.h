#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "converter/errors/result.h"
#include "converter/records/requests.h"

namespace korvane {

// Reads the width and height of an input picture (its picture facts), for the {width} and
// {height} tokens.
using PictureSizeReader =
    std::function<Result<std::pair<std::uint32_t, std::uint32_t>>(const std::filesystem::path& input)>;

// How a batch names its outputs; prepared once per batch, read-only afterwards. Borrows the
// request, which must outlive it.
struct NameTemplate {
  std::string pattern;           // filenamePattern when not blank (untrimmed), else "{name}"
  bool uses_dimensions = false;  // the pattern holds "{width}" or "{height}"
  std::string date;              // local date at preparation, "%Y-%m-%d"
  const BatchConversionRequest* request = nullptr;
  PictureSizeReader read_size;   // used only when the pattern uses dimensions
};

// The template of a batch, its dimension tokens read through the picture facts
// (read_image_info_guarded).
NameTemplate prepare_name_template(const BatchConversionRequest& request);
// The same with another reader of picture sizes (tests, previews with facts at hand).
NameTemplate prepare_name_template(const BatchConversionRequest& request, PictureSizeReader read_size);

// Width and height from the picture facts of a file (read_image_info_guarded).
Result<std::pair<std::uint32_t, std::uint32_t>> read_picture_size(const std::filesystem::path& input);

// The request's outputDir when present and not blank (untrimmed), else none.
std::optional<std::string> batch_output_dir(const BatchConversionRequest& request);

// The output path of input i (below the number of inputs): the output folder (see
// batch_output_folder) joined with the expanded, sanitised pattern and the format's
// extension. Reads picture facts only when the pattern uses dimensions; creates nothing.
Result<std::filesystem::path> plan_batch_output_path(const NameTemplate& name_template, std::size_t index);

}  // namespace korvane
