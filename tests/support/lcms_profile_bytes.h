#pragma once

// Header-only, so suites that never touch the colour engine do not link it.

#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace korvane::test {

// The bytes of a profile made with the colour engine; the profile is closed.
inline std::vector<std::uint8_t> profile_bytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

}  // namespace korvane::test
