#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "converter/pipeline/convert_to_path.h"
#include "converter/state/converter_state.h"
#include "platform/command_reply.h"
#include "storage/settings_host.h"

namespace korvane {

// The conversion step of a macro run: convert_to_path's arguments and answer.
using MacroConversion =
    std::function<PathOutcome(const std::filesystem::path& input, const std::filesystem::path& output,
                              const ConversionOptions& options, OnConflict policy, const CancelCheck& cancel)>;

// run_macro with its conversion step given, so a test can stop or break a run midway.
CommandReply run_macro_with(const std::string& name, const std::string& input_path, ConverterState& state,
                            const SettingsHost& host, const MacroConversion& convert);

}  // namespace korvane
