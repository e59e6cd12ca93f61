#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace korvane {

// The AVIF decoder delivers 10- and 12-bit samples in the top bits of their 16-bit slots.
// When every sample has its low 6 bits clear, fills them by repeating the top bits and
// answers 10; else when every sample has its low 4 bits clear, the same for 12; otherwise
// changes nothing and answers none. An empty run answers 10.
std::optional<std::uint8_t> widen_avif_samples(std::span<std::uint16_t> samples);

}  // namespace korvane
