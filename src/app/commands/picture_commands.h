#pragma once

#include <span>

#include "app/dispatch/command_table.h"

namespace korvane {

// The commands around a conversion, all on the blocking pool in the frame of the conversion
// commands: preview_conversion, estimate_size, get_preview_image, get_image_info,
// scan_folder, plan_batch_outputs, write_ico, read_import_file and write_export_file.
std::span<const CommandSpec> picture_commands();

}  // namespace korvane
