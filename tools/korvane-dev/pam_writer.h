#pragma once

#include <filesystem>

#include "converter/picture/picture.h"

namespace korvane::dev {

// Writes a picture as PAM (P7) in its own depth: 8-bit kinds with MAXVAL 255, 16-bit kinds
// with MAXVAL 65535 (big-endian, as PAM stores them), float kinds clamped to 0..1 and scaled
// to 16 bits. False when the file cannot be written.
bool write_pam(const Picture& picture, const std::filesystem::path& out);

}  // namespace korvane::dev
