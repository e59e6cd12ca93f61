#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// A version number by the Semantic Versioning rules: MAJOR.MINOR.PATCH with an optional
// pre-release ("-" and dot-separated identifiers) and build ("+" and identifiers).
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::string build;
};

// Strict: no leading zeros in numbers, no empty identifiers, only [0-9A-Za-z-] in them.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: negative, zero or positive. The build part plays no part; a pre-release comes
// before its release; identifiers compare numerically when both are numbers, numbers before
// words, and a shorter list before a longer one with the same beginning.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace korvane
