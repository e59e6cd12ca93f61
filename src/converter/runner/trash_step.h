#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "converter/records/conversion_result.h"

namespace korvane {

// The pipeline's warning for an input that ends before its picture does.
inline constexpr const char* kDamagedSourceWarning =
    "The original file looks damaged (it ends before the picture does), so part of the result may be grey or "
    "missing";

bool has_damaged_source_warning(const std::vector<std::string>& warnings);

// True when the output can be trusted before its source goes: the output path names a
// regular file (links followed) whose size is not 0 and equals the result's new size, and
// which is not the source itself under any spelling.
bool output_confirmed_on_disk(const std::filesystem::path& source, const ConversionResult& result);
// The same, examining `written` (the raw path the output was written to) when the result's
// output path is its text: a name that is not valid UTF-8 only survives in the raw path.
bool output_confirmed_on_disk(const std::filesystem::path& source, const ConversionResult& result,
                              const std::filesystem::path& written);

// The warnings the Trash step adds to a converted file's result.
std::string warning_kept_damaged();
std::string warning_kept_unconfirmed();
std::string warning_trash_failed(const std::string& service_text);

}  // namespace korvane
