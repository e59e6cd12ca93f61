#pragma once

namespace korvane {

// The version both programs report.
inline constexpr const char* kVersion = "1.1.0";

}  // namespace korvane
