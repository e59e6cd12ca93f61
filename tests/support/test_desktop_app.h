#pragma once

// The desktop application of the window tests: the real window with the default command
// table, its page data and window state in a folder of the test.

#include <filesystem>
#include <functional>
#include <memory>

#include "app/commands/command_list.h"
#include "platform/desktop/desktop_app.h"

namespace korvane::test {

inline desktop::DesktopApp::Built build_test_desktop_app(const AppContext& context, const std::filesystem::path& folder,
                                                         ManagedStates states = ManagedStates::create({}, false),
                                                         std::function<void(Application&)> exit_hook = {}) {
  desktop::DesktopSetup setup;
  setup.context = &context;
  setup.commands = &default_command_table();
  setup.states = std::move(states);
  setup.website_data_folder = folder / "data";
  setup.window_state_file = folder / "window-state.json";
  setup.exit_hook = std::move(exit_hook);
  return desktop::DesktopApp::build(std::move(setup));
}

}  // namespace korvane::test
