#include "converter/pixels/colour/icc_profile.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "converter/pixels/colour/lcms_session.h"

namespace korvane {

namespace {

bool header_field_is(std::span<const std::uint8_t> p, std::size_t at, const char (&text)[5]) {
  return std::memcmp(p.data() + at, text, 4) == 0;
}

bool contains(std::span<const std::uint8_t> haystack, std::span<const std::uint8_t> needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// The probe: a 6×6×6 cube (red slowest) and 32 greys, as 8-bit RGB triples.
std::array<std::uint8_t, 248 * 3> probe_colours() {
  std::array<std::uint8_t, 248 * 3> out{};
  std::size_t i = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        out[i++] = static_cast<std::uint8_t>(r * 51);
        out[i++] = static_cast<std::uint8_t>(g * 51);
        out[i++] = static_cast<std::uint8_t>(b * 51);
      }
  for (int k = 0; k < 32; ++k) {
    const auto v = static_cast<std::uint8_t>(3 + 8 * k);
    out[i++] = v;
    out[i++] = v;
    out[i++] = v;
  }
  return out;
}

// Nothing when the engine cannot parse the profile or build the transform.
std::optional<bool> probe_matches_srgb(std::span<const std::uint8_t> profile) {
  pixels::LcmsSession lcms;
  auto source = lcms.open_profile(profile);
  auto srgb = lcms.srgb_profile();
  auto transform = lcms.transform(source, TYPE_RGB_8, srgb, TYPE_RGB_8);
  if (!transform) return std::nullopt;
  static const auto probe = probe_colours();
  std::array<std::uint8_t, 248 * 3> out{};
  cmsDoTransform(transform.get(), probe.data(), out.data(), 248);
  for (std::size_t i = 0; i < probe.size(); ++i) {
    if (std::abs(static_cast<int>(out[i]) - static_cast<int>(probe[i])) > 2) return false;
  }
  return true;
}

// Probing builds a colour transform, which takes milliseconds, and the pictures of a batch
// mostly carry the same few profiles: the answers are remembered by the profile's bytes.
// Bounded: a few profiles of moderate size, the oldest forgotten first. The lock is never
// held while probing; two threads that miss on one profile both probe it.
class ProbeAnswers {
 public:
  std::optional<bool> find(std::span<const std::uint8_t> profile) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Remembered& entry : entries_) {
      if (std::equal(entry.profile.begin(), entry.profile.end(), profile.begin(), profile.end())) return entry.answer;
    }
    return std::nullopt;
  }

  void remember(std::span<const std::uint8_t> profile, bool answer) {
    if (profile.size() > kLargestProfile) return;
    Remembered entry{std::vector<std::uint8_t>(profile.begin(), profile.end()), answer};
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Remembered& known : entries_) {
      if (known.profile == entry.profile) return;  // another thread probed it meanwhile
    }
    if (entries_.size() >= kProfiles) entries_.pop_front();
    entries_.push_back(std::move(entry));
  }

 private:
  static constexpr std::size_t kProfiles = 8;
  static constexpr std::size_t kLargestProfile = 256 * 1024;
  struct Remembered {
    std::vector<std::uint8_t> profile;
    bool answer;
  };
  std::mutex mutex_;
  std::deque<Remembered> entries_;
};

ProbeAnswers& probe_answers() {
  static ProbeAnswers answers;
  return answers;
}

bool rgb_profile_is_srgb_equivalent(std::span<const std::uint8_t> profile) {
  if (const std::optional<bool> known = probe_answers().find(profile)) return *known;
  const bool answer = probe_matches_srgb(profile).value_or(profile_names_srgb(profile));
  probe_answers().remember(profile, answer);
  return answer;
}

}  // namespace

IccColourSpace icc_colour_space(std::span<const std::uint8_t> profile) {
  if (profile.size() < 128 || !header_field_is(profile, 36, "acsp")) return IccColourSpace::Other;
  if (header_field_is(profile, 16, "RGB ")) return IccColourSpace::Rgb;
  if (header_field_is(profile, 16, "GRAY")) return IccColourSpace::Gray;
  if (header_field_is(profile, 16, "CMYK")) return IccColourSpace::Cmyk;
  return IccColourSpace::Other;
}

bool profile_names_srgb(std::span<const std::uint8_t> profile) {
  static constexpr std::uint8_t kAscii[] = {'s', 'R', 'G', 'B'};
  static constexpr std::uint8_t kUtf16[] = {0x00, 0x73, 0x00, 0x52, 0x00, 0x47, 0x00, 0x42};
  return contains(profile, kAscii) || contains(profile, kUtf16);
}

bool profile_is_srgb_equivalent(std::span<const std::uint8_t> profile) {
  if (profile.empty()) return false;
  switch (icc_colour_space(profile)) {
    case IccColourSpace::Other: return profile_names_srgb(profile);
    case IccColourSpace::Gray:
    case IccColourSpace::Cmyk: return false;
    case IccColourSpace::Rgb: break;
  }
  return rgb_profile_is_srgb_equivalent(profile);
}

}  // namespace korvane
