#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/command_reply.h"

namespace korvane {

// The page's one file-system operation: the entries of a folder as
// [{name, isDirectory, isFile, isSymlink}] sorted by name (links are not followed). The
// path must be absolute and, with its links resolved, one of `scope_folders` (resolved
// folders) or inside one; names beginning with a dot are allowed like any other.
CommandReply list_folder_in_scope(const std::vector<std::filesystem::path>& scope_folders, std::string_view path);

}  // namespace korvane
