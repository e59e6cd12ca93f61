#pragma once

#include <filesystem>

#include "support/test_support.h"

namespace korvane::test {

// avifdec reads the file as a valid AVIF.
inline bool avif_info_ok(const std::filesystem::path& path) {
  const ProcessResult result = run_process({"/usr/bin/avifdec", "--info", path.string()});
  return result.status == 0 && result.out.find("Resolution") != std::string::npos;
}

}  // namespace korvane::test
