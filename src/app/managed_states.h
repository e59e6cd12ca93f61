#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "converter/state/converter_state.h"
#include "integration/background/background_state.h"
#include "integration/state/integration_state.h"
#include "watch/state/watch_state.h"

namespace korvane {

// The four managed states, made once at start-up in this order and owned by the application.
struct ManagedStates {
  std::unique_ptr<ConverterState> converter;
  std::unique_ptr<WatchState> watch;
  std::unique_ptr<IntegrationState> integration;
  std::unique_ptr<BackgroundState> background;

  // The initial states: nothing running, the launch files pending for the page, and the
  // run-in-background flag as the settings held it at start.
  static ManagedStates create(std::vector<std::filesystem::path> launch_files, bool run_in_background);
};

}  // namespace korvane
