/*
 * Creates the integration state on the heap with this launch's files already waiting in it, before
 * anyone else can hold a reference.
 */
#include "integration/state/integration_state.h"

#include <utility>

namespace korvane {

std::unique_ptr<IntegrationState> new_integration_state(std::vector<std::filesystem::path> launch_files) {
  auto state = std::make_unique<IntegrationState>();
  state->pending_launch_files = std::move(launch_files);
  return state;
}

}  // namespace korvane
