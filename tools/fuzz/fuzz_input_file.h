#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace korvane::fuzz {

// Writes a fuzz input to a scratch file in memory-backed storage: its first byte picks the
// file name's extension (detection reads the content first, so every decoder is reachable
// whatever the name), the rest is the file. None when the input is empty or cannot be written.
std::optional<std::filesystem::path> write_fuzz_input(const std::uint8_t* data, std::size_t size);

}  // namespace korvane::fuzz
