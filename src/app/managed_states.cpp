/*
 * Builds the start-up states by filling one owning pointer after another, and hands the launch
 * files on by move into the integration state.
 */
#include "app/managed_states.h"

#include <utility>

namespace korvane {

ManagedStates ManagedStates::create(std::vector<std::filesystem::path> launch_files, bool run_in_background) {
  ManagedStates states;
  states.converter = std::make_unique<ConverterState>();
  states.watch = std::make_unique<WatchState>();
  states.integration = new_integration_state(std::move(launch_files));
  states.background = std::make_unique<BackgroundState>(run_in_background);
  return states;
}

}  // namespace korvane
