/*
 * Describes the saved configuration and its schedule as tables, from which the JSON codecs for
 * reading and writing are made. The schedule is a union told apart by a tag, and the configuration
 * is a plain record that holds it as one field.
 */
#include "watch/records/watch_config_json.h"

#include "json/read.h"
#include "json/tagged_union.h"

namespace korvane {

namespace {

using json::Codec;
using json::Status;
using json::Value;
using json::Writer;

// Each member pairs a reader with a writer that work on the same struct member; changing the type
// of one without the other would break the round trip.
constexpr json::UnionMember<WatchSchedule> kInterval[] = {
    {"minutes", "", [](const Value& v, WatchSchedule& s) { return Codec<std::uint32_t>::read_value(v, s.minutes); },
     [](Writer& w, const WatchSchedule& s) { w.u64(s.minutes); }},
};
constexpr json::UnionMember<WatchSchedule> kDaily[] = {
    {"time", "", [](const Value& v, WatchSchedule& s) { return Codec<std::string>::read_value(v, s.time); },
     [](Writer& w, const WatchSchedule& s) { w.string(s.time); }},
};
// The order here and in kVariants must follow WatchSchedule::Kind, because positions are cast to
// and from the enum: Daily has the value 2 and so picks the third entry.
constexpr std::string_view kKindTexts[] = {"live", "interval", "daily"};
constexpr json::UnionVariant<WatchSchedule> kVariants[] = {
    {"live", "Live", {}},
    {"interval", "Interval", kInterval},
    {"daily", "Daily", kDaily},
};
// Choosing a variant replaces the whole schedule with minutes 0 and an empty time, so nothing of
// an earlier kind lingers.
constexpr json::UnionSpec<WatchSchedule> kScheduleSpec{
    "WatchSchedule", "kind", kKindTexts, kVariants,
    [](const WatchSchedule& s) { return static_cast<std::size_t>(s.kind); },
    [](WatchSchedule& s, std::size_t variant) { s = WatchSchedule{static_cast<WatchSchedule::Kind>(variant), 0, {}}; }};

using json::field;
using json::Missing;
using C = WatchConfig;
constexpr json::Field<C> kConfigFields[] = {
    field<&C::watchDir>("watchDir", Missing::Required),
    field<&C::outputDir>("outputDir", Missing::Required),
    field<&C::options>("options", Missing::Required),
    field<&C::recursive>("recursive"),
    field<&C::onConflict>("onConflict"),
    field<&C::processExisting>("processExisting"),
    field<&C::schedule>("schedule"),
};
constexpr json::RecordSpec<C> kConfigSpec{"WatchConfig", kConfigFields};

}  // namespace

json::ReadResult<WatchConfig> read_watch_config_json(std::string_view text) { return json::from_text<WatchConfig>(text); }

std::string write_watch_config_json(const WatchConfig& config) { return json::to_text(config, json::Layout::Pretty); }

}  // namespace korvane

// Both codecs are needed for one configuration, as its schedule field is itself a WatchSchedule.
KV_JSON_DEFINE_UNION_CODEC(korvane::WatchSchedule, korvane::kScheduleSpec)
KV_JSON_DEFINE_RECORD_CODEC(korvane::WatchConfig, korvane::kConfigSpec)
