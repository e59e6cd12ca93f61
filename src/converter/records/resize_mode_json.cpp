/*
 * Maps ResizeMode, which keeps its sizes in two general numbers, to a tagged JSON object whose
 * member names depend on the variant. Small accessors tie a JSON name to a or b, and the variant
 * tables choose which of them apply to a type.
 */
#include "converter/records/resize_mode_json.h"

#include "json/tagged_union.h"

namespace korvane {

namespace {

using json::Codec;
using json::Status;
using json::UnionMember;
using json::UnionVariant;
using json::Value;
using json::Writer;

Status read_a(const Value& v, ResizeMode& m) { return Codec<std::uint32_t>::read_value(v, m.a); }
Status read_b(const Value& v, ResizeMode& m) { return Codec<std::uint32_t>::read_value(v, m.b); }
void write_a(Writer& w, const ResizeMode& m) { w.u64(m.a); }
void write_b(Writer& w, const ResizeMode& m) { w.u64(m.b); }

constexpr UnionMember<ResizeMode> kPercentage[] = {{"value", "", read_a, write_a}};
constexpr UnionMember<ResizeMode> kWidthHeight[] = {{"width", "", read_a, write_a}, {"height", "", read_b, write_b}};
// The older snake_case names are still read for fitWithin.
constexpr UnionMember<ResizeMode> kFitWithin[] = {{"maxWidth", "max_width", read_a, write_a},
                                                  {"maxHeight", "max_height", read_b, write_b}};
constexpr UnionMember<ResizeMode> kWidth[] = {{"width", "", read_a, write_a}};
// A lone height is kept in a, not b: {"type": "height", "height": 600} gives a = 600 and b = 0.
constexpr UnionMember<ResizeMode> kHeight[] = {{"height", "", read_a, write_a}};

// Indexed by the numeric value of ResizeMode::Type, so the order must match the enum: FitWithin is
// 3 and finds "fitWithin".
constexpr std::string_view kTypeTexts[] = {"none", "percentage", "exact", "fitWithin", "width", "height", "cover"};

// Follows the same order as the enum, since the spec below converts between a variant's index and
// Type by a plain cast.
constexpr UnionVariant<ResizeMode> kVariants[] = {
    {"none", "None", {}},
    {"percentage", "Percentage", kPercentage},
    {"exact", "Exact", kWidthHeight},
    {"fitWithin", "FitWithin", kFitWithin},
    {"width", "Width", kWidth},
    {"height", "Height", kHeight},
    {"cover", "Cover", kWidthHeight},
};

// Choosing a variant resets both numbers, so nothing from an earlier value remains in a member the
// new variant does not use.
constexpr json::UnionSpec<ResizeMode> kResizeModeSpec{
    "ResizeMode", "type", kTypeTexts, kVariants,
    [](const ResizeMode& m) { return static_cast<std::size_t>(m.type); },
    [](ResizeMode& m, std::size_t variant) { m = ResizeMode{static_cast<ResizeMode::Type>(variant), 0, 0}; }};

}  // namespace

// A code past the end of the table gives "none" instead of reading outside it.
std::string_view resize_mode_type_text(ResizeMode::Type type) {
  const auto index = static_cast<std::size_t>(type);
  return index < std::size(kTypeTexts) ? kTypeTexts[index] : kTypeTexts[0];
}

}  // namespace korvane

KV_JSON_DEFINE_UNION_CODEC(korvane::ResizeMode, korvane::kResizeModeSpec)
