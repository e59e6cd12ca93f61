/*
 * Decides whether a text from the page may go to the system's default handler, and as which kind.
 * A leading slash makes it a path at once; other text must pass as an address, by its characters,
 * its scheme and then what follows the colon.
 */
#include "app/host/open_target.h"

#include <algorithm>
#include <cctype>

namespace korvane {
namespace {

// The cast keeps bytes from 0x80 up, as in UTF-8 text, from turning negative where char is signed
// and counting as control characters.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::variant<OpenTarget, std::string> check_open_target(std::string_view text) {
  const std::string refusal = "Refused to open " + std::string(text) +
                              ": only http, https and mailto addresses and absolute paths are opened";
  // Tested before the path branch, which returns without looking at the other characters.
  if (text.find('\0') != std::string_view::npos) return refusal;
  if (!text.empty() && text.front() == '/') return OpenTarget{OpenTarget::Kind::Path, std::string(text)};
  // An address: no blanks or control characters, and one of the three schemes.
  if (std::any_of(text.begin(), text.end(), [](char c) { return c == ' ' || is_control(c); })) return refusal;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return refusal;
  const std::string scheme = lower(text.substr(0, colon));
  const std::string_view rest = text.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    // "//" and a host.
    if (rest.size() < 3 || rest.substr(0, 2) != "//" || rest[2] == '/') return refusal;
  } else if (scheme == "mailto") {
    if (rest.empty()) return refusal;
  } else {
    return refusal;
  }
  return OpenTarget{OpenTarget::Kind::Address, std::string(text)};
}

}  // namespace korvane
