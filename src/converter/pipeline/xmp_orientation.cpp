/*
 * Rewrites orientation digits in the packet bytes in place, so the packet keeps its length and the
 * offsets in it stay valid.
 */
#include "converter/pipeline/xmp_orientation.h"

#include <algorithm>
#include <string_view>

namespace korvane {
namespace {

constexpr std::string_view kOrientationName = "tiff:Orientation";

bool is_digit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

bool is_separator(std::uint8_t byte) {
  return byte == ' ' || byte == '"' || byte == '\'' || byte == '=' || byte == '>';
}

}  // namespace

void reset_xmp_orientation(ByteBlock& packet) {
  if (packet.size() <= kOrientationName.size()) return;
  auto from = packet.begin();
  for (;;) {
    const auto found = std::search(from, packet.end(), kOrientationName.begin(), kOrientationName.end());
    if (found == packet.end()) return;
    // Moves past the name before the value is judged, so each `continue` below resumes behind this
    // match and the loop ends.
    from = found + static_cast<std::ptrdiff_t>(kOrientationName.size());
    auto value = from;
    while (value != packet.end() && is_separator(*value)) ++value;
    if (value == packet.end() || !is_digit(*value)) continue;
    const auto after = value + 1;
    // In `tiff:Orientation="6"` the byte after 6 is a quote, so 6 becomes 1; in `"12"` it is a
    // digit.
    if (after == packet.end() || is_digit(*after)) continue;
    *value = '1';
  }
}

ByteBlock xmp_with_orientation_reset(std::span<const std::uint8_t> packet) {
  ByteBlock copy(packet.begin(), packet.end());
  reset_xmp_orientation(copy);
  return copy;
}

}  // namespace korvane
