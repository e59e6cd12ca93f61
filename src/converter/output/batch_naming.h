#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "converter/errors/result.h"
#include "converter/records/conversion_options.h"

namespace korvane {

// The text when it is present and not blank after trimming white space (the untrimmed
// text is kept), else none.
std::optional<std::string> non_blank_text(const std::optional<std::string>& text);

// The folder an input's output goes to. With an output folder: that folder, joined with
// the input's folder below the base folder when the structure is preserved and the input
// lies under the base (compared without letter case, then once more on canonical forms);
// never an error. Without: the input's own folder ("Input path must be absolute: {}",
// "Input path has no folder: {}").
Result<std::filesystem::path> batch_output_folder(const std::filesystem::path& input,
                                                  const std::optional<std::string>& output_dir,
                                                  const std::optional<std::string>& base_dir, bool preserve_structure);

// folder / (name + "." + extension of the format), the name being the sanitised expanded
// pattern, else the sanitised stem, else "output".
std::filesystem::path output_path_for_name(const std::filesystem::path& folder, std::string_view expanded,
                                           std::string_view stem, OutputFormat format);

}  // namespace korvane
