#pragma once

// The checks a command runs on its output paths before any work starts. Each answers
// nothing when the path is acceptable, else the refusal sentence; none of them reads a file
// or touches the converter, and a folder that does not exist yet is acceptable (it is made
// when the first file is written).

#include <optional>
#include <string>
#include <string_view>

#include "converter/records/requests.h"

namespace korvane {

// An output file path: absolute ("Output path must be absolute: {}"), not an existing folder
// ("Output path is a directory, expected a file: {}"), with a parent ("Output path has no
// parent: {}") anchored on disk ("Output directory has no real anchor on disk: {}"), and a
// stem that is not a Windows device name ("Reserved Windows device name: {}", the stem as
// written). Paths are shown in quoted form.
std::optional<std::string> validate_output_file_path(std::string_view path);

// An output folder: absolute ("Output folder must be an absolute path: {}") and not an
// existing file ("Output folder is a file, not a folder: {}").
std::optional<std::string> validate_output_folder(std::string_view path);

// The folders of a batch request: a non-blank outputDir as validate_output_folder checks it;
// a non-blank baseDir absolute ("Base folder must be an absolute path: {}").
std::optional<std::string> validate_batch_request_paths(const BatchConversionRequest& request);

}  // namespace korvane
