#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr std::size_t kMaxFileNameChars = 200;

// The nine characters some system refuses in a file name: " * / : < > ? \ |
bool is_reserved_name_character(char32_t cp);
// U+0000 to U+001F and U+007F to U+009F.
bool is_control_character(char32_t cp);
// Equal when ASCII letters are compared without their case (other bytes exactly).
bool equals_ascii_nocase(std::string_view a, std::string_view b);
// A Windows device name, in any ASCII letter case: CON, PRN, AUX, NUL, or COM or LPT and one
// digit from `lowest_port` to 9.
bool is_windows_device_name(std::string_view name, char lowest_port = '0');

// The first n characters (Unicode scalar values) of valid UTF-8 text.
std::string take_chars(std::string_view text, std::size_t n);

// A safe file-name stem, possibly empty: the nine characters " * / : < > ? \ | and control
// characters become "_", white space is trimmed and trailing dots and blanks removed, at
// most 200 characters are kept, and a reserved device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9 before the first dot) gets "_" in front.
std::string sanitize_file_name(std::string_view text);

// A path's components in order (the root as "/", then names), without "." components;
// none when a ".." component is present.
std::optional<std::vector<std::string>> plain_components(const std::filesystem::path& path);

// The folder's path below the base when the base's components are a leading run of the
// folder's (compared as lower-cased text): the remaining names in their own spelling, empty
// when the folder is the base; none otherwise.
std::optional<std::filesystem::path> relative_folder_under(const std::filesystem::path& folder,
                                                           const std::filesystem::path& base);

// The values a naming pattern's tokens stand for.
struct NameTokenValues {
  std::string_view name;     // the input's stem as text
  std::uint32_t width = 0;   // target size (only when the pattern uses it)
  std::uint32_t height = 0;
  std::string_view format;   // "avif", "webp", "png", "jpg"
  std::uint32_t quality = 0;
  std::string_view date;     // "%Y-%m-%d"
  std::uint64_t index = 1;   // counted from 1
  std::uint64_t count = 1;   // number of inputs
};

// "{index}": the position zero-padded to the digits of the count (at least 1).
std::string index_token_text(std::uint64_t index, std::uint64_t count);

// Replaces "{name}", "{width}", "{height}", "{format}", "{quality}", "{date}" and "{index}"
// (exact, case-sensitive, first match in that order) in the pattern; any other "{" is
// copied. Inserted values are never scanned again.
std::string expand_name_pattern(std::string_view pattern, const NameTokenValues& values);

// Whether the pattern holds "{width}" or "{height}".
bool pattern_uses_dimensions(std::string_view pattern);

}  // namespace korvane
