/*
 * Binds the settings, preset and macro commands to the storage functions. Where those need the
 * running application, they reach it through the SettingsHost built here, which carries the
 * autostart manager and callbacks for background mode, the tray and file previews. A new host is
 * made for each call that needs one.
 */
#include "app/commands/settings_commands.h"

#include "app/application.h"
#include "integration/autostart/reconcile_autostart.h"
#include "integration/background/background.h"
#include "integration/background/background_state.h"
#include "integration/open_files/preview_access.h"
#include "storage/records/app_settings_json.h"
#include "storage/records/presets_json.h"
#include "storage/storage_commands.h"

namespace korvane {
namespace {

// Every one of them reads or writes settings.json (and run_macro converts): they block.
const CommandSpec kCommands[] = {
    {"get_settings", RunMode::Blocking,
     [](Application& app, const CommandArgs&) { return get_settings(settings_host_for(app)); }},
    {"save_settings", RunMode::Blocking,
     [](Application& app, const CommandArgs& args) -> CommandReply {
       // The whole record is parsed before save_settings runs, so settings the reader rejects are
       // refused before anything is stored.
       KV_ARG(settings, args.required<AppSettings>("settings"));
       return save_settings(std::move(settings), settings_host_for(app));
     }},
    {"get_presets", RunMode::Blocking, [](Application&, const CommandArgs&) { return get_presets(); }},
    {"save_preset", RunMode::Blocking,
     [](Application&, const CommandArgs& args) -> CommandReply {
       KV_ARG(preset, args.required<ConversionPreset>("preset"));
       return save_preset(preset);
     }},
    {"delete_preset", RunMode::Blocking,
     [](Application&, const CommandArgs& args) -> CommandReply {
       KV_ARG(name, args.required<std::string>("name"));
       return delete_preset(name);
     }},
    {"get_macros", RunMode::Blocking, [](Application&, const CommandArgs&) { return get_macros(); }},
    {"save_macro", RunMode::Blocking,
     [](Application&, const CommandArgs& args) -> CommandReply {
       KV_ARG(macro, args.required<Macro>("macro"));
       return save_macro(macro);
     }},
    {"delete_macro", RunMode::Blocking,
     [](Application&, const CommandArgs& args) -> CommandReply {
       KV_ARG(name, args.required<std::string>("name"));
       return delete_macro(name);
     }},
    {"run_macro", RunMode::Blocking,
     [](Application& app, const CommandArgs& args) -> CommandReply {
       KV_ARG(name, args.required<std::string>("name"));
       KV_ARG(input_path, args.required<std::string>("inputPath"));
       // Takes the converter state besides the host, because running a macro converts the input
       // file.
       return run_macro(name, input_path, app.converter_state(), settings_host_for(app));
     }},
};

}  // namespace

// The host holds a pointer and callbacks that refer to the application, so it must not be used
// after the application is gone.
SettingsHost settings_host_for(Application& app) {
  SettingsHost host;
  // Keeps only the address, so the manager has to live on after this function returns.
  host.autostart = &autostart_manager(app);
  // Just sets the flag; the previous value that exchange() returns is dropped.
  host.set_run_in_background = [&app](bool on) { app.background_state().run_in_background.exchange(on); };
  host.request_tray_refresh = [&app] { request_tray_refresh(app); };
  host.allow_file_preview = [&app](const std::filesystem::path& path) { allow_file_preview(app, path); };
  return host;
}

std::span<const CommandSpec> settings_commands() { return kCommands; }

}  // namespace korvane
