/*
 * Lists, saves and deletes a user's macros within the stored settings. Each command passes a
 * lambda to a settings helper; in the two that change settings, it answers a text to refuse and
 * nullopt to accept. Built-ins are merged in when listing and are never added to the saved list
 * here.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "converter/output/file_name_rules.h"
#include "json/read.h"
#include "storage/macros/builtin_macros.h"
#include "storage/records/presets_json.h"
#include "storage/settings/stored_settings.h"
#include "storage/storage_commands.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace korvane {
namespace {

constexpr const char* kSuffixMessage =
    "The filename suffix can't contain any of these characters: \\ / : * ? \" < > |";

bool suffix_is_usable(std::string_view suffix) {
  // Goes character by character, not byte by byte. Bytes that are not valid UTF-8 are stepped over
  // and do not make the suffix unusable.
  for (std::size_t pos = 0; pos < suffix.size();) {
    const text::Utf8Step step = text::next_utf8(suffix, pos);
    if (step.valid && (is_reserved_name_character(step.code_point) || is_control_character(step.code_point))) {
      return false;
    }
    pos += step.length;
  }
  return true;
}

bool is_builtin_name(std::string_view name) {
  const std::vector<Macro> builtins = builtin_macros();
  return std::any_of(builtins.begin(), builtins.end(),
                     [&](const Macro& b) { return names_equal_ignoring_case(b.name, name); });
}

// Why the macro cannot be saved under this (trimmed) name, checked in this order.
std::optional<std::string> refusal_of(const std::string& name, const Macro& macro) {
  if (name.empty()) return "Give the macro a name.";
  if (is_builtin_name(name)) {
    return "\"" + name + "\" is the name of a built-in macro. Choose a different name.";
  }
  if (!suffix_is_usable(macro.filenameSuffix)) return kSuffixMessage;
  return std::nullopt;
}

}  // namespace

CommandReply get_macros() {
  return reply_from_stored_settings([](AppSettings& settings) {
    std::vector<Macro> all;
    // A saved macro of a built-in's name, in any letter case, hides the built-in.
    for (Macro& builtin : builtin_macros()) {
      // save_macro refuses built-in names, so this matters for settings that got such a macro by
      // another route.
      const bool hidden = std::any_of(settings.customMacros.begin(), settings.customMacros.end(),
                                      [&](const Macro& saved) { return names_equal_ignoring_case(saved.name, builtin.name); });
      if (!hidden) all.push_back(std::move(builtin));
    }
    // Saved macros follow the built-ins, in their stored order.
    all.insert(all.end(), settings.customMacros.begin(), settings.customMacros.end());
    return json::to_text(all);
  });
}

CommandReply save_macro(const Macro& macro) {
  return change_stored_settings([&](AppSettings& settings) -> std::optional<std::string> {
    const std::string name(text::trim_white_space(macro.name));
    // Refusing comes before any change, so a refused save leaves the list as it was.
    if (std::optional<std::string> refusal = refusal_of(name, macro)) return refusal;
    // Saving under a known name replaces it: with "Small" stored, saving "small" removes the old
    // entry and appends the new one at the end with its new spelling.
    std::erase_if(settings.customMacros, [&](const Macro& saved) { return names_equal_ignoring_case(saved.name, name); });
    Macro stored = macro;
    stored.name = name;
    settings.customMacros.push_back(std::move(stored));
    return std::nullopt;
  });
}

CommandReply delete_macro(const std::string& name) {
  return change_stored_settings([&](AppSettings& settings) -> std::optional<std::string> {
    // The match is exact here, unlike in saving: deleting "small" leaves "Small" alone. A name
    // that matches nothing is still accepted, not refused.
    std::erase_if(settings.customMacros, [&](const Macro& saved) { return saved.name == name; });
    return std::nullopt;
  });
}

}  // namespace korvane
