/*
 * Classifies file names by text alone, without touching the disk: temporary outputs on one side,
 * pictures on the other. The path overloads reduce a path to its last component and hand it to the
 * name checks. The loose temporary test accepts anything framed by the prefix and suffix and also
 * the replacement form, while the exact test demands the full digit pattern.
 */
#include "converter/output/file_kinds.h"

#include <array>

#include "converter/paths/path_parts.h"
#include "text/utf8.h"

namespace korvane {

namespace {

// Consumes a run of decimal digits from the front; false when there is none.
bool take_digits(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  text.remove_prefix(n);
  return n > 0;
}

}  // namespace

bool is_replacement_temp_name(std::string_view name) {
  // The last marker counts, since the stem in front may contain the marker text itself.
  const std::size_t marker = name.rfind(kReplacementTempMarker);
  if (marker == std::string_view::npos) return false;
  std::string_view rest = name.substr(marker + kReplacementTempMarker.size());
  if (!take_digits(rest) || rest.empty() || rest.front() != '-') return false;
  rest.remove_prefix(1);
  if (!take_digits(rest)) return false;
  // After the second number only the end or one dot with a dotless rest is accepted:
  // "a.korvn-tmp-12-3" and "a.korvn-tmp-12-3.png" pass, "a.korvn-tmp-12-3.tar.gz" does not.
  return rest.empty() || (rest.front() == '.' && rest.find('.', 1) == std::string_view::npos);
}

bool is_temp_output_file_name(std::string_view name) {
  if (!text::is_valid_utf8(name)) return false;
  if (is_replacement_temp_name(name)) return true;
  // The length test comes first so that prefix and suffix cannot overlap and the subtraction below
  // cannot wrap: at least 7 + 4 = 11 bytes.
  return name.size() >= kTempOutputPrefix.size() + kTempOutputSuffix.size() &&
         name.substr(0, kTempOutputPrefix.size()) == kTempOutputPrefix &&
         name.substr(name.size() - kTempOutputSuffix.size()) == kTempOutputSuffix;
}

bool is_temp_output_name(const std::filesystem::path& path) {
  const auto name = path_file_name(path);
  return name && is_temp_output_file_name(*name);
}

bool is_exact_temp_output_name(std::string_view name) {
  // 7 + 32 + 4 = 43 bytes, so the fixed slices below stay inside the name.
  if (name.size() != kTempOutputPrefix.size() + 32 + kTempOutputSuffix.size()) return false;
  if (name.substr(0, kTempOutputPrefix.size()) != kTempOutputPrefix) return false;
  if (name.substr(name.size() - kTempOutputSuffix.size()) != kTempOutputSuffix) return false;
  for (const char c : name.substr(kTempOutputPrefix.size(), 32)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool is_supported_image_extension(std::string_view extension) {
  // An ASCII-only comparison gives the same answers as full Unicode lower-casing: no
  // non-ASCII character lower-cases to a text made only of the letters used here.
  static constexpr std::array<std::string_view, 14> kExtensions = {
      "jpeg", "jfif", "webp", "tiff", "avif", "heic", "heif",
      "png",  "jpg",  "jpe",  "gif",  "bmp",  "ico",  "tif"};
  // Besides rejecting early, this bound keeps the loop inside the four-byte buffer.
  if (extension.size() < 3 || extension.size() > 4) return false;
  char lower[4];
  for (std::size_t i = 0; i < extension.size(); ++i) {
    const char c = extension[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  const std::string_view folded(lower, extension.size());
  for (const auto known : kExtensions) {
    if (known == folded) return true;
  }
  return false;
}

std::string_view file_name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool has_supported_image_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const std::string_view extension = file_name_extension(name);
  // Only the extension must be valid UTF-8; undecodable bytes in the stem do not rule a picture
  // out.
  if (extension.empty() || !text::is_valid_utf8(extension)) return false;
  return is_supported_image_extension(extension);
}

}  // namespace korvane
