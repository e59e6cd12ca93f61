#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/decode/file_reader.h"  // read_file_head, the 2 GiB input ceiling
#include "converter/decode/input_format.h"
#include "converter/errors/result.h"

namespace korvane {

// Bytes of the head that format detection reads.
inline constexpr std::size_t kDetectionHeadBytes = 64;

using Brand = std::array<char, 4>;

// Refuses a file above the 2 GiB input ceiling (exactly 2147483648 bytes passes).
Status check_input_size(std::uint64_t size);

// The brands of a leading ISOBMFF `ftyp` box: the major brand, then the compatible ones.
std::vector<Brand> ftyp_brands(std::span<const std::uint8_t> head);

// True for "heic" and "heif" (the extension already lower-cased).
bool is_heif_extension(std::string_view lowercase_extension);

// The format an extension names (lower-cased first), if any.
std::optional<InputFormat> format_from_extension(std::string_view extension);

// The format the content signatures at the start of the head name, if any.
std::optional<InputFormat> guess_format_from_signature(std::span<const std::uint8_t> head);

// The extension of a path, lower-cased; empty when there is none or it is not UTF-8.
std::string input_extension(const std::filesystem::path& path);

// Decides the format from the file's first bytes and its extension.
Result<InputFormat> detect_input_format(const std::filesystem::path& path);

// The short name shown for a format ("jpg", "heic", ...; "image" for codes without a decoder).
const char* format_name(InputFormat format);

// The name of a format code as written in the format list ("Pnm", "OpenExr", ...).
const char* format_code_name(InputFormat format);

}  // namespace korvane
