#pragma once

#include <filesystem>
#include <vector>

#include "app/managed_states.h"

namespace korvane {

// The managed states as start-up makes them: the launch files pending for the page and the
// run-in-background flag from the settings (false when they cannot be loaded).
ManagedStates initial_managed_states(std::vector<std::filesystem::path> launch_files);

}  // namespace korvane
