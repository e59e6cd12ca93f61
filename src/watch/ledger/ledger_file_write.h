#pragma once

#include <filesystem>
#include <string_view>

#include "converter/errors/result.h"

namespace korvane {

// Replaces the ledger file with the given text as one atomic step.
Status write_ledger_file(const std::filesystem::path& path, std::string_view text);

}  // namespace korvane
