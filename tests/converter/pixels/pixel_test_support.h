#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "converter/picture/picture.h"

namespace korvane::test {

// A sample of a picture as a double, whatever its sample type.
inline double sample_at(const Picture& p, std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  const std::size_t i = (static_cast<std::size_t>(y) * p.width() + x) * p.channels() + c;
  switch (sample_type(p.kind())) {
    case SampleType::U8: return p.u8()[i];
    case SampleType::U16: return p.u16()[i];
    case SampleType::F32: return p.f32()[i];
  }
  return 0;
}

inline void set_sample(Picture& p, std::uint32_t x, std::uint32_t y, std::uint32_t c, double v) {
  const std::size_t i = (static_cast<std::size_t>(y) * p.width() + x) * p.channels() + c;
  switch (sample_type(p.kind())) {
    case SampleType::U8: p.u8()[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); return;
    case SampleType::U16: p.u16()[i] = static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0))); return;
    case SampleType::F32: p.f32()[i] = static_cast<float>(v); return;
  }
}

inline double max_sample(PixelKind kind) {
  switch (sample_type(kind)) {
    case SampleType::U8: return 255.0;
    case SampleType::U16: return 65535.0;
    case SampleType::F32: return 1.0;
  }
  return 1.0;
}

// A deterministic picture with smooth gradients, fine detail and hard edges. Kinds with alpha
// get a transparent band whose hidden colour is loud, and graded alpha elsewhere.
inline Picture photo_like_picture(PixelKind kind, std::uint32_t w, std::uint32_t h) {
  Picture p(kind, w, h);
  const double m = max_sample(kind);
  std::uint32_t seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  const std::uint32_t colours = has_alpha(kind) ? p.channels() - 1 : p.channels();
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool edge = (x / 7 + y / 5) % 2 == 0;
      for (std::uint32_t c = 0; c < colours; ++c) {
        const double smooth = 0.5 + 0.4 * std::sin((x * (c + 1) + y * 0.7) * 0.15);
        const double v = edge ? smooth : 0.9 * noise();
        set_sample(p, x, y, c, v * m);
      }
      if (has_alpha(kind)) {
        double a = 0.15 + 0.85 * (0.5 + 0.5 * std::cos((x + 2.0 * y) * 0.2));
        if (x % 13 < 3) a = 0.0;       // fully transparent columns
        if (y % 11 == 0) a = 1.0;      // and fully opaque rows
        set_sample(p, x, y, colours, a * m);
        if (a == 0.0) {
          for (std::uint32_t c = 0; c < colours; ++c) set_sample(p, x, y, c, m);  // hidden colour
        }
      }
    }
  }
  return p;
}

}  // namespace korvane::test
