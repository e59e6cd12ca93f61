/*
 * Connects AppSettings to its JSON text through one table of keys and member pointers. The record
 * codec is built from that table, and app_settings_fields lends it to the recovery reader, so
 * strict and lenient reading use the same keys. The two window types have small codecs of their
 * own that pass their members to a shared pair codec.
 */
#include "storage/records/app_settings_json.h"

namespace korvane {

namespace {

using json::field;
using json::Missing;

using S = AppSettings;
// recover_app_settings compares the keys customPresets, customMacros and recentDirectories as
// text. Renaming one only here would send that list through the all-or-nothing branch there. The
// three std::optional members are the ones marked ObjectOptional.
constexpr json::Field<S> kFields[] = {
    field<&S::defaultOutputDir>("defaultOutputDir", Missing::ObjectOptional),
    field<&S::defaultOptions>("defaultOptions"),
    field<&S::customPresets>("customPresets"),
    field<&S::customMacros>("customMacros"),
    field<&S::theme>("theme"),
    field<&S::rememberWindowPosition>("rememberWindowPosition"),
    field<&S::windowPosition>("windowPosition", Missing::ObjectOptional),
    field<&S::windowSize>("windowSize", Missing::ObjectOptional),
    field<&S::showNotifications>("showNotifications"),
    field<&S::playSoundOnComplete>("playSoundOnComplete"),
    field<&S::openFolderAfterConversion>("openFolderAfterConversion"),
    field<&S::checkForUpdates>("checkForUpdates"),
    field<&S::recentDirectories>("recentDirectories"),
    field<&S::runInBackground>("runInBackground"),
    field<&S::launchAtLogin>("launchAtLogin"),
};
constexpr json::RecordSpec<S> kSpec{"AppSettings", kFields};

}  // namespace

// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const json::Field<AppSettings>> app_settings_fields() { return kFields; }

}  // namespace korvane

// kSpec is in an unnamed namespace, so this definition has to stay in the same source file.
KV_JSON_DEFINE_RECORD_CODEC(korvane::AppSettings, korvane::kSpec)

namespace korvane::json {

using Position = PairCodec<std::int32_t>;
using Size = PairCodec<std::uint32_t>;

// The first array element is x and the second y: [10, -5] gives x = 10, y = -5.
Status Codec<WindowPosition>::read_text(TextReader& r, WindowPosition& out) { return Position::read_text(r, out.x, out.y); }
Status Codec<WindowPosition>::read_value(const Value& v, WindowPosition& out) { return Position::read_value(v, out.x, out.y); }
// Two integers hold nothing worth moving out, so the owned read uses the const one.
Status Codec<WindowPosition>::read_owned(Value& v, WindowPosition& out) { return Position::read_value(v, out.x, out.y); }
void Codec<WindowPosition>::write(Writer& w, const WindowPosition& in) { Position::write(w, in.x, in.y); }

// The member order must match write below, or width and height would trade places over a save and
// load.
Status Codec<WindowSize>::read_text(TextReader& r, WindowSize& out) { return Size::read_text(r, out.width, out.height); }
Status Codec<WindowSize>::read_value(const Value& v, WindowSize& out) { return Size::read_value(v, out.width, out.height); }
Status Codec<WindowSize>::read_owned(Value& v, WindowSize& out) { return Size::read_value(v, out.width, out.height); }
void Codec<WindowSize>::write(Writer& w, const WindowSize& in) { Size::write(w, in.width, in.height); }

}  // namespace korvane::json
