/*
 * Loads the start-up flags and passes the run-in-background one, with the launch files, to
 * ManagedStates::create.
 */
#include "app/startup_states.h"

#include <utility>

#include "storage/settings/settings_file.h"

namespace korvane {

ManagedStates initial_managed_states(std::vector<std::filesystem::path> launch_files) {
  return ManagedStates::create(std::move(launch_files), load_startup_flags().run_in_background);
}

}  // namespace korvane
