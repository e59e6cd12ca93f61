#pragma once

#include <optional>
#include <string>

#include "converter/records/conversion_options.h"

namespace korvane {

// A named, saved set of conversion options. Fields in declaration order (the JSON keys).
struct ConversionPreset {
  std::string name;  // its identity in the lists
  std::string description;
  ConversionOptions options;
  bool isBuiltin = false;

  bool operator==(const ConversionPreset&) const = default;
};

// A named recipe: options plus where the outputs go and how their names end.
struct Macro {
  std::string name;
  std::string description;
  ConversionOptions options;
  std::optional<std::string> outputDir;  // none: each output beside its source
  std::string filenameSuffix;            // added after each output's stem
  bool isBuiltin = false;

  bool operator==(const Macro&) const = default;
};

}  // namespace korvane
