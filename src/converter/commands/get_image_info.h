#pragma once

#include <string>

#include "converter/commands/command_frame.h"

namespace korvane {

// The body of get_image_info: the picture facts of `path` (from the facts cache while the
// file is unchanged) as the ImageInfo JSON, or the reading's message; a fault becomes the
// internal-error message. Touches no converter state.
ConversionOutcome get_image_info_body(const std::string& path);

// The command: the body through the frame (no checks before it).
CommandReply get_image_info(const std::string& path);

}  // namespace korvane
