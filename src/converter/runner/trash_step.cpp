/*
 * Checks that a converted file is on disk before its original may go to the Trash, and words the
 * warnings for an original that stays. Both public checks end in confirmed_at, where one failed
 * test is enough for false.
 */
#include "converter/runner/trash_step.h"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "converter/runner/source_keys.h"
#include "text/utf8.h"

namespace korvane {
namespace {

constexpr const char* kTrashName = "Trash";

}  // namespace

bool has_damaged_source_warning(const std::vector<std::string>& warnings) {
  // Compares whole texts, so a warning counts only if it equals the constant exactly.
  return std::find(warnings.begin(), warnings.end(), kDamagedSourceWarning) != warnings.end();
}

namespace {

bool confirmed_at(const std::filesystem::path& source, const ConversionResult& result,
                  const std::filesystem::path& output) {
  struct stat info {};
  if (::stat(output.c_str(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) return false;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size == 0 || size != result.newSize) return false;
  // An output that is the source itself would pass the size test, yet moving the source away would
  // then take the converted picture with it.
  return !path_set_contains(source_key_set(source), output);
}

}  // namespace

bool output_confirmed_on_disk(const std::filesystem::path& source, const ConversionResult& result) {
  return confirmed_at(source, result, std::filesystem::path(result.outputPath));
}

bool output_confirmed_on_disk(const std::filesystem::path& source, const ConversionResult& result,
                              const std::filesystem::path& written) {
  // The lossy text can differ from the raw bytes, and a lookup by that text could then miss the
  // file. Equal texts show that both name the same output; otherwise the result's own path is
  // examined.
  if (!written.empty() && text::utf8_lossy(written.native()) == result.outputPath) {
    return confirmed_at(source, result, written);
  }
  return output_confirmed_on_disk(source, result);
}

std::string warning_kept_damaged() {
  return fmt::format("The original was kept: it looks damaged, so it was not moved to the {}", kTrashName);
}

std::string warning_kept_unconfirmed() {
  return fmt::format(
      "The original was kept: the converted file could not be confirmed on disk, so it was not moved to the {}",
      kTrashName);
}

std::string warning_trash_failed(const std::string& service_text) {
  return fmt::format("The original could not be moved to the {}: {}", kTrashName, service_text);
}

}  // namespace korvane
