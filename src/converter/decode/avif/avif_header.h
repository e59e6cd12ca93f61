#pragma once

// Quick facts of an AVIF file from its first bytes, and the rotation and mirror that its
// container asks for.

#include <cstdint>
#include <optional>

#include "converter/decode/avif/isobmff.h"
#include "converter/picture/picture.h"

namespace korvane {

// The bytes callers hand to read_avif_header: the start of the file.
inline constexpr std::uint64_t kAvifHeaderProbeBytes = 262144;  // 256 KiB

struct AvifHeaderInfo {
  std::uint32_t width = 0;   // of the largest `ispe`; never 0
  std::uint32_t height = 0;
  std::uint8_t rotation = 0;  // `irot`, quarter turns anticlockwise (0-3)
  bool hasBitDepth = false;
  std::uint8_t bitDepth = 0;  // the largest first-channel depth of the `pixi` properties
  bool hasMirror = false;
  std::uint8_t mirrorAxis = 0;  // `imir`: 0 top-bottom, 1 left-right
  bool hasAlpha = false;        // an `auxC` names an alpha plane
  bool hasExifItem = false;
  bool hasXmpItem = false;      // any `mime` item
};

// The header facts of the first top-level `meta` box lying wholly inside `head`, or none
// (no such box, no `iprp`/`ipco`, no `ispe` with a non-zero area). Every property of `ipco`
// counts, whichever item it belongs to.
std::optional<AvifHeaderInfo> read_avif_header(ByteSpan head);

// Whether an `auxC` property payload (version and flags first) names an alpha plane, as the
// header facts count it: its auxiliary type mentions "alpha", or it is the HEVC alpha type.
bool auxc_names_alpha(ByteSpan auxc_payload);

// Rotates, then mirrors, the picture as the header says; any pixel kind.
void apply_avif_transform(Picture& picture, const AvifHeaderInfo& header);

}  // namespace korvane
