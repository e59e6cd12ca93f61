#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "watch/records/watch_config.h"

namespace korvane {

// The refusal when the output folder would be converted again by the watch: the watched
// folder itself, inside it for a recursive watch, or containing it for a recursive watch.
std::optional<std::string> check_output_outside_watch(std::string_view watch_dir, std::string_view output_dir,
                                                      bool recursive);

// The checks a watch start makes before anything runs, in their order: the schedule (a
// daily time is rewritten as "HH:MM"), blank folders, and unless restoring an existing
// watched folder; full paths, the output folder's place, and unless restoring the output
// folder is created. Answers the sentence for the user, or none when the start may go on.
std::optional<std::string> check_watch_config(WatchConfig& config, bool restoring);

}  // namespace korvane
