#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/command_reply.h"
#include "platform/outcome.h"

namespace korvane {

// Opens a location with the desktop's default handler, without waiting for it.
using OpenWithSystemFn = std::function<platform::Outcome(const std::filesystem::path& target)>;

// open_path: shows a location in the file manager: the folder holding a file (the folder of
// the path as sent, so a link to a file opens the link's folder), or anything else itself.
// Replies null; "Path does not exist: {path}" when the path cannot be examined (nothing is
// opened); "Failed to open path: {the desktop's error}".
CommandReply open_path(std::string_view path, const OpenWithSystemFn& open);

// The same through the desktop (platform::open_with_default_handler).
CommandReply open_path(std::string_view path);

}  // namespace korvane
