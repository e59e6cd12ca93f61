/*
 * Describes the batch and multi-size requests as key tables, from which the codecs at the end are
 * defined. The tables name the keys that are required; the others may fall back to the defaults of
 * the structs.
 */
#include "converter/records/requests_json.h"

#include "json/read.h"

namespace korvane {

namespace {

using json::field;
using json::Missing;

using B = BatchConversionRequest;
// onConflict is not required: without it the struct's conflict_policy falls back on skipExisting,
// so {"skipExisting": true} alone means skip.
constexpr json::Field<B> kBatchFields[] = {
    field<&B::inputPaths>("inputPaths", Missing::Required),
    field<&B::outputDir>("outputDir"),
    field<&B::options>("options", Missing::Required),
    field<&B::filenamePattern>("filenamePattern"),
    field<&B::skipExisting>("skipExisting"),
    field<&B::preserveStructure>("preserveStructure"),
    field<&B::baseDir>("baseDir"),
    field<&B::onConflict>("onConflict"),
    field<&B::afterConversion>("afterConversion"),
};
constexpr json::RecordSpec<B> kBatchSpec{"BatchConversionRequest", kBatchFields};

using S = SizeSpec;
constexpr json::Field<S> kSizeFields[] = {
    field<&S::name>("name", Missing::Required),
    field<&S::width>("width", Missing::ObjectOptional),
    field<&S::height>("height", Missing::ObjectOptional),
    field<&S::suffix>("suffix", Missing::Required),
    field<&S::quality>("quality", Missing::ObjectOptional),
    field<&S::mode>("mode"),
};
constexpr json::RecordSpec<S> kSizeSpec{"SizeSpec", kSizeFields};

using M = MultiSizeRequest;
constexpr json::Field<M> kMultiFields[] = {
    field<&M::inputPath>("inputPath", Missing::Required),
    field<&M::outputDir>("outputDir", Missing::Required),
    field<&M::options>("options", Missing::Required),
    field<&M::sizes>("sizes", Missing::Required),
    field<&M::onConflict>("onConflict"),
    field<&M::subfolderPerSize>("subfolderPerSize"),
};
constexpr json::RecordSpec<M> kMultiSpec{"MultiSizeRequest", kMultiFields};

}  // namespace

// The pointer is tested before it is dereferenced, and an absent argument counts as success with
// an empty optional. The caller therefore cannot tell an absent argument from a null one.
json::ReadResult<std::optional<OnConflict>> read_optional_on_conflict_value(const json::Value* argument) {
  if (argument == nullptr) return std::optional<OnConflict>();
  return json::from_value<std::optional<OnConflict>>(*argument);
}

}  // namespace korvane

// The specs sit in an unnamed namespace and are visible only in this source file, so the codecs
// have to be defined here, outside the namespace and with qualified names.
KV_JSON_DEFINE_RECORD_CODEC(korvane::BatchConversionRequest, korvane::kBatchSpec)
KV_JSON_DEFINE_RECORD_CODEC(korvane::SizeSpec, korvane::kSizeSpec)
KV_JSON_DEFINE_RECORD_CODEC(korvane::MultiSizeRequest, korvane::kMultiSpec)
