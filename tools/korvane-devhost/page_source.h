#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "context/app_context.h"

namespace korvane::devhost {

// Where the page comes from: the table embedded in the program, or a folder of built
// files (the test-only page). Either way an HTML page gets the policy with the hashes of its
// inline scripts and a fresh style nonce on every serve.
class PageSource {
 public:
  static PageSource embedded();
  // Nothing, with the reason, when the folder holds no index.html.
  static std::optional<PageSource> folder(const std::filesystem::path& dir, std::string& error);

  // One GET of a URL path; 404 for a file that is not there.
  PageResponse serve(std::string_view path) const;

 private:
  PageSource() = default;
  std::shared_ptr<const AppContext> context_;
  std::filesystem::path folder_;
};

}  // namespace korvane::devhost
