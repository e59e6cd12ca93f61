#pragma once

#include <span>

#include "app/dispatch/command_table.h"
#include "storage/settings_host.h"

namespace korvane {

class Application;

// What the settings, preset and macro commands get of this application.
SettingsHost settings_host_for(Application& app);

// get_settings, save_settings, get_presets, save_preset, delete_preset, get_macros,
// save_macro, delete_macro, run_macro.
std::span<const CommandSpec> settings_commands();

}  // namespace korvane
