#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/records/conversion_options.h"
#include "converter/records/on_conflict.h"

namespace korvane {

// What happens to a batch's sources after their successful conversion.
enum class AfterConversion : std::uint8_t { Keep, Trash };

// How one size of a multi-size request is fitted.
enum class SizeMode : std::uint8_t { Fit, Cover };

// Many files converted with one set of options (`convert_batch`, `plan_batch_outputs`).
// Fields in declaration order (the JSON keys).
struct BatchConversionRequest {
  std::vector<std::string> inputPaths;
  std::optional<std::string> outputDir;  // none: each output beside its source
  ConversionOptions options;
  std::optional<std::string> filenamePattern;
  bool skipExisting = false;  // the conflict policy when onConflict is none
  bool preserveStructure = false;
  std::optional<std::string> baseDir;
  std::optional<OnConflict> onConflict;
  AfterConversion afterConversion = AfterConversion::Keep;

  // onConflict when given; otherwise skip for skipExisting, rename without it.
  OnConflict conflict_policy() const {
    if (onConflict) return *onConflict;
    return skipExisting ? OnConflict::Skip : OnConflict::Rename;
  }

  bool operator==(const BatchConversionRequest&) const = default;
};

// One output size of a multi-size request.
struct SizeSpec {
  std::string name;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::string suffix;
  std::optional<std::uint8_t> quality;
  std::optional<SizeMode> mode;

  bool operator==(const SizeSpec&) const = default;
};

// One picture turned into several sizes (`convert_multisize`).
struct MultiSizeRequest {
  std::string inputPath;
  std::string outputDir;
  ConversionOptions options;
  std::vector<SizeSpec> sizes;
  std::optional<OnConflict> onConflict;  // none: rename
  bool subfolderPerSize = false;

  bool operator==(const MultiSizeRequest&) const = default;
};

}  // namespace korvane
