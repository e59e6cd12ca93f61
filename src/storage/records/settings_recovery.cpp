/*
 * Rebuilds a usable settings record from a parsed but partly unreadable value by keeping each
 * failure small: a bad list element costs that element, any other bad value costs its key. Both
 * levels use the same codecs as strict loading, wrapped in the retry helper. No file is touched
 * here; load_damaged supplies the value and writes the result back.
 */
#include "storage/records/settings_recovery.h"

#include <optional>

#include "storage/records/app_settings_json.h"
#include "storage/records/legacy_keys.h"

namespace korvane {

namespace {

// Reads with `read` from the value as it is, then from its two rewrites; true on the first
// success.
template <class Read>
bool read_with_legacy_tries(const json::Value& value, Read&& read) {
  // Trying the value untouched first means the deep rewritten copies are made only after a
  // failure.
  if (read(value)) return true;
  if (read(rewrite_legacy_keys(value, true))) return true;
  return read(rewrite_legacy_keys(value, false));
}

template <class T>
std::vector<T> read_list_lenient(const json::Array& elements) {
  std::vector<T> out;
  for (const json::Value& element : elements) {
    // A new item for each element, so a half-read one cannot leak into the next.
    T item{};
    const bool ok = read_with_legacy_tries(
        element, [&](const json::Value& v) { return json::Codec<T>::read_value(v, item).ok(); });
    if (ok) out.push_back(std::move(item));
  }
  return out;
}

}  // namespace

std::vector<ConversionPreset> read_preset_list_lenient(const json::Array& elements) {
  return read_list_lenient<ConversionPreset>(elements);
}

std::vector<Macro> read_macro_list_lenient(const json::Array& elements) { return read_list_lenient<Macro>(elements); }

std::vector<std::string> read_string_list_lenient(const json::Array& elements) {
  // The rewrites change object keys only, so for a plain string the second and third tries repeat
  // the first.
  return read_list_lenient<std::string>(elements);
}

AppSettings recover_app_settings(const json::Value& settings) {
  AppSettings out;
  if (!settings.is_object()) return out;
  for (const json::Field<AppSettings>& f : app_settings_fields()) {
    const json::Value* member = settings.find(f.key);
    // An absent key is no failure: the default already in the result stands.
    if (member == nullptr) continue;
    // The lists are handled apart because the general branch would lose a whole list over one bad
    // element. A member that is not an array leaves its list empty.
    if (f.key == "customPresets") {
      if (member->is_array()) out.customPresets = read_preset_list_lenient(member->as_array());
    } else if (f.key == "customMacros") {
      if (member->is_array()) out.customMacros = read_macro_list_lenient(member->as_array());
    } else if (f.key == "recentDirectories") {
      if (member->is_array()) out.recentDirectories = read_string_list_lenient(member->as_array());
    } else {
      // Read into a scratch record so that a refused value leaves nothing behind.
      AppSettings scratch;
      if (read_with_legacy_tries(*member, [&](const json::Value& v) { return f.read_value(v, scratch).ok(); })) {
        f.take(out, scratch);
      }
    }
  }
  return out;
}

}  // namespace korvane
