/*
 * Describes presets and macros as two field tables, each wrapped in a spec from which the macros
 * at the bottom define a codec. Strict loading and the element-by-element recovery both go through
 * these codecs, so a changed rule affects both.
 */
#include "storage/records/presets_json.h"

namespace korvane {

namespace {

using json::field;
using json::Missing;

using P = ConversionPreset;
// An element without a name, description or options is refused; in recovery that costs only this
// element.
constexpr json::Field<P> kPresetFields[] = {
    field<&P::name>("name", Missing::Required),
    field<&P::description>("description", Missing::Required),
    field<&P::options>("options", Missing::Required),
    field<&P::isBuiltin>("isBuiltin"),
};
constexpr json::RecordSpec<P> kPresetSpec{"ConversionPreset", kPresetFields};

using M = Macro;
constexpr json::Field<M> kMacroFields[] = {
    field<&M::name>("name", Missing::Required),
    field<&M::description>("description", Missing::Required),
    field<&M::options>("options", Missing::Required),
    field<&M::outputDir>("outputDir", Missing::ObjectOptional),
    field<&M::filenameSuffix>("filenameSuffix"),
    field<&M::isBuiltin>("isBuiltin"),
};
constexpr json::RecordSpec<M> kMacroSpec{"Macro", kMacroFields};

}  // namespace

}  // namespace korvane

KV_JSON_DEFINE_RECORD_CODEC(korvane::ConversionPreset, korvane::kPresetSpec)
KV_JSON_DEFINE_RECORD_CODEC(korvane::Macro, korvane::kMacroSpec)
