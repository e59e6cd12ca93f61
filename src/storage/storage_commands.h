#pragma once

// The page commands of settings, presets and macros. Each runs on the caller's thread and
// blocks it (file work, the start-at-sign-in manager, for run_macro the conversion); the
// dispatcher reads the arguments with the record readers before calling. A reply is compact
// JSON (null for "nothing") or the command's error sentence.

#include <string>

#include "converter/state/converter_state.h"
#include "platform/command_reply.h"
#include "storage/records/app_settings.h"
#include "storage/records/presets.h"
#include "storage/settings_host.h"

namespace korvane {

// The stored AppSettings, launchAtLogin as the start-at-sign-in manager reports it (the
// stored value when it cannot tell). Never writes.
CommandReply get_settings(const SettingsHost& host);
// Stores the settings (the argument `settings`) but for the presets and macros, which stay
// as stored; brings the start-at-sign-in entry in line with launchAtLogin; then, after the
// lock is released, hands the saved runInBackground to the shell and asks for a tray
// refresh.
CommandReply save_settings(AppSettings settings, const SettingsHost& host);

// The eight built-in presets, then the saved ones in stored order.
CommandReply get_presets();
// Replaces any saved preset of exactly that name and appends this one (argument `preset`).
CommandReply save_preset(const ConversionPreset& preset);
// Removes every saved preset of exactly that name (argument `name`); built-ins stay.
CommandReply delete_preset(const std::string& name);

// The built-in macros no saved macro hides, then the saved ones in stored order.
CommandReply get_macros();
// Stores the macro (argument `macro`) under its trimmed name, replacing a saved macro of
// that name in any letter case; refuses an empty name, a built-in's name and a suffix with
// characters a file name cannot hold.
CommandReply save_macro(const Macro& macro);
// Removes every saved macro of exactly that name (argument `name`).
CommandReply delete_macro(const std::string& name);

// Converts one picture (argument `inputPath`) with the macro called `name`, beside it or
// into the macro's folder, as a conversion command: one at a time (the converter's slot),
// cancellable, counted in the session totals. Replies the ConversionResult.
CommandReply run_macro(const std::string& name, const std::string& input_path, ConverterState& state,
                       const SettingsHost& host);

}  // namespace korvane
