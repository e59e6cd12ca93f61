/*
 * Binds the members of ConversionOptions to their JSON keys in one table, which the codec and the
 * nested-field writer share.
 */
#include "converter/records/conversion_options_json.h"

namespace korvane {

namespace {

using json::field;
using O = ConversionOptions;

// An option added to the struct needs a row here too, or JSON will neither set it nor show it.
constexpr json::Field<O> kFields[] = {
    field<&O::format>("format"),
    field<&O::quality>("quality"),
    field<&O::speed>("speed"),
    field<&O::lossless>("lossless"),
    field<&O::chromaSubsampling>("chromaSubsampling"),
    field<&O::stripMetadata>("stripMetadata"),
    field<&O::colorProfile>("colorProfile"),
    field<&O::bitDepth>("bitDepth"),
    field<&O::preserveFileDate>("preserveFileDate"),
    field<&O::resize>("resize"),
    field<&O::resizeAlgorithm>("resizeAlgorithm"),
    field<&O::lockAspectRatio>("lockAspectRatio"),
    field<&O::preventUpscale>("preventUpscale"),
};

constexpr json::RecordSpec<O> kSpec{"ConversionOptions", kFields};

}  // namespace

// Writes a key first, so the writer must already be inside an open object.
void write_options_field_pretty(json::Writer& w, std::string_view key, const ConversionOptions& options) {
  w.key(key);
  json::write_record(kSpec, w, options);
}

}  // namespace korvane

KV_JSON_DEFINE_RECORD_CODEC(korvane::ConversionOptions, korvane::kSpec)
