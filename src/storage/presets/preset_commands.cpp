/*
 * Lists, saves and deletes presets by handing a lambda to the stored-settings helpers. Saving and
 * deleting touch only customPresets. The built-ins are joined in for the listing alone, on a
 * separate vector, so this path never puts them among the saved ones.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "json/read.h"
#include "storage/presets/builtin_presets.h"
#include "storage/records/presets_json.h"
#include "storage/settings/stored_settings.h"
#include "storage/storage_commands.h"

namespace korvane {
namespace {

// Removes every saved preset of exactly this name (letter case and blanks count).
void remove_presets_named(std::vector<ConversionPreset>& presets, const std::string& name) {
  std::erase_if(presets, [&](const ConversionPreset& p) { return p.name == name; });
}

}  // namespace

CommandReply get_presets() {
  return reply_from_stored_settings([](AppSettings& settings) {
    std::vector<ConversionPreset> all = builtin_presets();
    // Names are not compared, so a saved preset called "Thumbnail" is listed as well as the
    // built-in one.
    all.insert(all.end(), settings.customPresets.begin(), settings.customPresets.end());
    return json::to_text(all);
  });
}

CommandReply save_preset(const ConversionPreset& preset) {
  return change_stored_settings([&](AppSettings& settings) -> std::optional<std::string> {
    // Replacing moves a preset to the end: with A, B, C saved, saving A again gives B, C, A.
    remove_presets_named(settings.customPresets, preset.name);
    settings.customPresets.push_back(preset);
    return std::nullopt;
  });
}

CommandReply delete_preset(const std::string& name) {
  return change_stored_settings([&](AppSettings& settings) -> std::optional<std::string> {
    // A name that matches no saved preset leaves the list unchanged and gets the same answer as a
    // removal.
    remove_presets_named(settings.customPresets, name);
    return std::nullopt;
  });
}

}  // namespace korvane
