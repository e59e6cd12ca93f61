#include "app/startup_states.h"

#include <utility>

namespace korvane {

ManagedStates initial_managed_states(std::vector<std::filesystem::path> launch_files) {
  return ManagedStates::create(std::move(launch_files), false);
}

}  // namespace korvane
