#pragma once

#include <span>

#include "app/dispatch/command_table.h"

namespace korvane {

// convert_image, convert_batch, convert_multisize (on the blocking pool, in the frame of the
// conversion commands); pause_conversion, resume_conversion, cancel_preview,
// cancel_conversion, get_session_stats, get_conversion_progress and open_path (short tasks).
std::span<const CommandSpec> conversion_commands();

}  // namespace korvane
