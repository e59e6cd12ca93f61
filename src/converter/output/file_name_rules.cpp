/*
 * Builds output names as pure text work, with no file system access. A pattern is expanded with an
 * input's values, and sanitising turns such text into a usable stem; expansion itself cleans
 * nothing, so separators from the pattern or the values survive until then. The path helpers split
 * paths into components and compare those, which lets a folder be re-created below another root.
 */
#include "converter/output/file_name_rules.h"

#include <array>

#include "converter/paths/key_text.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace korvane {
namespace {

bool is_replaced(char32_t cp) { return is_reserved_name_character(cp) || is_control_character(cp); }

void strip_trailing_dots_and_blanks(std::string& s) {
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
}

// Cuts trailing Unicode white space by remembering the end of the last character that is not white
// space. Bytes that do not decode count as content and are kept.
std::string_view trim_end_white_space(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const text::Utf8Step step = text::next_utf8(text, pos);
    pos += step.length;
    if (!step.valid || !text::is_white_space(step.code_point)) end = pos;
  }
  return text.substr(0, end);
}


}  // namespace

bool is_reserved_name_character(char32_t cp) {
  switch (cp) {
    case U'"': case U'*': case U'/': case U':': case U'<': case U'>': case U'?': case U'\\': case U'|':
      return true;
    default:
      return false;
  }
}

bool is_control_character(char32_t cp) { return cp < 32 || (cp >= 127 && cp <= 159); }

bool is_windows_device_name(std::string_view name, char lowest_port) {
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (equals_ascii_nocase(name, device)) return true;
  }
  // The port test is a character comparison: with '1' as the lowest port "COM0" is an ordinary
  // name, with '0' it is a device.
  if (name.size() == 4 && name[3] >= lowest_port && name[3] <= '9') {
    return equals_ascii_nocase(name.substr(0, 3), "COM") || equals_ascii_nocase(name.substr(0, 3), "LPT");
  }
  return false;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string take_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  // Advances by whole decoded steps, so the cut never splits a multi-byte character; text shorter
  // than n is returned whole.
  for (std::size_t count = 0; count < n && pos < text.size(); ++count) pos += text::next_utf8(text, pos).length;
  return std::string(text.substr(0, pos));
}

std::string sanitize_file_name(std::string_view text) {
  std::string replaced;
  replaced.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const text::Utf8Step step = text::next_utf8(text, pos);
    if (step.valid && is_replaced(step.code_point)) {
      replaced.push_back('_');
    } else {
      // Undecodable bytes are copied unchanged; only decoded characters can be replaced.
      replaced.append(text.substr(pos, step.length));
    }
    pos += step.length;
  }
  std::string name(text::trim_white_space(replaced));
  strip_trailing_dots_and_blanks(name);
  // Input made only of blanks and dots ends here as an empty name, leaving the fallback to the
  // caller.
  if (name.empty()) return name;
  name = take_chars(name, kMaxFileNameChars);
  // The cut can expose a dot or blank that was inside the longer name, so the end is stripped a
  // second time.
  strip_trailing_dots_and_blanks(name);

  const std::string_view whole(name);
  // With no dot, find gives npos and the whole name is tested. "con .txt" yields "con ", trimmed
  // to "con", and becomes "_con .txt". The underscore is added after the cut, so a full-length
  // device name grows to 201 characters.
  const std::string_view before_dot = whole.substr(0, whole.find('.'));
  // COM0 and LPT0 are left alone here: only the ports 1 to 9 are devices to the names made.
  if (is_windows_device_name(trim_end_white_space(before_dot), '1')) name = "_" + name;
  return name;
}

std::optional<std::vector<std::string>> plain_components(const std::filesystem::path& path) {
  const std::string_view native(path.native());
  std::vector<std::string> components;
  std::size_t pos = 0;
  if (!native.empty() && native.front() == '/') {
    components.emplace_back("/");
    pos = 1;
  }
  // The last part ends at size, which moves pos to size + 1 and stops the loop. "/a//./b/" gives
  // "/", "a", "b"; an empty path gives an empty list.
  while (pos <= native.size()) {
    std::size_t end = native.find('/', pos);
    if (end == std::string_view::npos) end = native.size();
    const std::string_view part = native.substr(pos, end - pos);
    // A parent step cannot be resolved from text alone when links may be involved, so the whole
    // path is refused.
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") components.emplace_back(part);
    pos = end + 1;
  }
  return components;
}

std::optional<std::filesystem::path> relative_folder_under(const std::filesystem::path& folder,
                                                           const std::filesystem::path& base) {
  const auto folder_parts = plain_components(folder);
  const auto base_parts = plain_components(base);
  if (!folder_parts || !base_parts) return std::nullopt;
  if (base_parts->size() > folder_parts->size()) return std::nullopt;
  for (std::size_t i = 0; i < base_parts->size(); ++i) {
    const std::string& a = (*base_parts)[i];
    const std::string& b = (*folder_parts)[i];
    if (a == b) continue;
    // The root matches only the root, so an absolute path never lies under a relative one or the
    // reverse.
    if (a == "/" || b == "/") return std::nullopt;
    // Reached only for names that differ in bytes. Both sides are made valid text before folding,
    // because path bytes need not be UTF-8.
    if (lowercase_key_text(text::utf8_lossy(a)) != lowercase_key_text(text::utf8_lossy(b))) return std::nullopt;
  }
  std::filesystem::path relative;
  for (std::size_t i = base_parts->size(); i < folder_parts->size(); ++i) {
    // Reached when the base has no components and the folder is absolute. Appending "/" would make
    // the result absolute, and joining that to an output folder would discard the output folder.
    if ((*folder_parts)[i] == "/") return std::nullopt;
    // Base "/Photos" with folder "/photos/Trip/Day1" leaves "Trip/Day1".
    relative /= (*folder_parts)[i];
  }
  return relative;
}

std::string index_token_text(std::uint64_t index, std::uint64_t count) {
  // A count of 120 gives width 3, so index 7 becomes "007". An index with more digits than the
  // count is written in full.
  const std::size_t width = std::max<std::size_t>(1, std::to_string(count).size());
  std::string digits = std::to_string(index);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string expand_name_pattern(std::string_view pattern, const NameTokenValues& values) {
  // The positions here are the case numbers of the switch below, so the two must be changed
  // together.
  static constexpr std::array<std::string_view, 7> kTokens = {"{name}",    "{width}", "{height}", "{format}",
                                                              "{quality}", "{date}",  "{index}"};
  std::string out;
  out.reserve(pattern.size() + values.name.size());
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const std::size_t brace = pattern.find('{', pos);
    if (brace == std::string_view::npos) {
      out.append(pattern.substr(pos));
      break;
    }
    out.append(pattern.substr(pos, brace - pos));
    const std::string_view rest = pattern.substr(brace);
    // An index one past the table means that no token starts at this brace.
    std::size_t token = kTokens.size();
    for (std::size_t t = 0; t < kTokens.size(); ++t) {
      if (rest.starts_with(kTokens[t])) {
        token = t;
        break;
      }
    }
    switch (token) {
      case 0: out.append(values.name); break;
      case 1: out.append(std::to_string(values.width)); break;
      case 2: out.append(std::to_string(values.height)); break;
      case 3: out.append(values.format); break;
      case 4: out.append(std::to_string(values.quality)); break;
      case 5: out.append(values.date); break;
      case 6: out.append(index_token_text(values.index, values.count)); break;
      default:
        out.push_back('{');
        // Steps over the brace alone and continues the outer loop, skipping the token advance
        // below. In "{{name}" the first brace is copied and the token after it still expands.
        pos = brace + 1;
        continue;
    }
    pos = brace + kTokens[token].size();
  }
  return out;
}

bool pattern_uses_dimensions(std::string_view pattern) {
  return pattern.find("{width}") != std::string_view::npos || pattern.find("{height}") != std::string_view::npos;
}

}  // namespace korvane
