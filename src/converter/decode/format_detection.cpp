/*
 * Decides which format an input has from its first bytes and its extension, and names formats for
 * messages. detect_input_format asks in order: the brands of a leading ftyp box, then the fixed
 * signatures, then the extension, and the first answer it accepts wins. Content thus outranks the
 * name for most formats it can decide by signature, while TIFF and ICO signatures count only
 * beside a known extension.
 */
#include "converter/decode/format_detection.h"

#include <algorithm>
#include <cstring>

#include "converter/decode/file_reader.h"
#include "converter/paths/key_text.h"
#include "converter/paths/path_parts.h"
#include "text/utf8.h"

namespace korvane {

namespace {

constexpr Brand kHeifBrands[] = {{'h', 'e', 'i', 'c'}, {'h', 'e', 'i', 'x'}, {'h', 'e', 'v', 'c'},
                                 {'h', 'e', 'v', 'x'}, {'h', 'e', 'i', 'm'}, {'h', 'e', 'i', 's'},
                                 {'h', 'e', 'v', 'm'}, {'h', 'e', 'v', 's'}};
constexpr Brand kAvifBrands[] = {{'a', 'v', 'i', 'f'}, {'a', 'v', 'i', 's'}};

bool is_heif_brand(const Brand& b) { return std::find(std::begin(kHeifBrands), std::end(kHeifBrands), b) != std::end(kHeifBrands); }
bool is_avif_brand(const Brand& b) { return std::find(std::begin(kAvifBrands), std::end(kAvifBrands), b) != std::end(kAvifBrands); }

// The length comes from the view, and a shorter head fails before memcmp can read past it.
bool starts_with(std::span<const std::uint8_t> head, std::string_view signature) {
  return head.size() >= signature.size() && std::memcmp(head.data(), signature.data(), signature.size()) == 0;
}

}  // namespace

Status check_input_size(std::uint64_t size) {
  if (size > kInputFileCeiling) {
    return error_from_format_args(
        "Input file is {} bytes which exceeds the {} byte ceiling. Open the file in a dedicated editor and "
        "export a smaller version, then run Korvane on that.",
        size, kInputFileCeiling);
  }
  return {};
}

std::vector<Brand> ftyp_brands(std::span<const std::uint8_t> head) {
  std::vector<Brand> brands;
  if (head.size() < 12 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return brands;
  auto brand_at = [&](std::size_t at) {
    Brand b;
    std::memcpy(b.data(), head.data() + at, 4);
    return b;
  };
  brands.push_back(brand_at(8));
  std::uint64_t box_length = (std::uint64_t{head[0]} << 24) | (std::uint64_t{head[1]} << 16) |
                             (std::uint64_t{head[2]} << 8) | head[3];
  // A box longer than the head is cut to it, so with a 64-byte head at most (64 - 16) / 4 = 12
  // compatible brands are seen.
  box_length = std::min<std::uint64_t>(box_length, head.size());
  // Bytes 12 to 15 hold the minor version, not a brand, so compatible brands start at 16 and a box
  // needs 20 bytes to have one. A 28-byte box gives (28 - 16) / 4 = 3, at 16, 20 and 24.
  if (box_length >= 20) {
    const std::uint64_t count = (box_length - 16) / 4;
    for (std::uint64_t i = 0; i < count; ++i) brands.push_back(brand_at(16 + 4 * static_cast<std::size_t>(i)));
  }
  return brands;
}

bool is_heif_extension(std::string_view ext) { return ext == "heic" || ext == "heif"; }

// heic and heif are not mapped here; detect_input_format asks is_heif_extension beside this.
std::optional<InputFormat> format_from_extension(std::string_view extension) {
  const std::string ext = lowercase_key_text(extension);
  if (ext == "png") return InputFormat::Png;
  if (ext == "jpg" || ext == "jpe" || ext == "jpeg" || ext == "jfif") return InputFormat::Jpeg;
  if (ext == "gif") return InputFormat::Gif;
  if (ext == "webp") return InputFormat::WebP;
  if (ext == "tif" || ext == "tiff") return InputFormat::Tiff;
  if (ext == "bmp") return InputFormat::Bmp;
  if (ext == "ico") return InputFormat::Ico;
  if (ext == "avif") return InputFormat::Avif;
  return std::nullopt;
}

std::optional<InputFormat> guess_format_from_signature(std::span<const std::uint8_t> head) {
  if (starts_with(head, "\x89PNG\r\n\x1a\n")) return InputFormat::Png;
  if (starts_with(head, "\xff\xd8\xff")) return InputFormat::Jpeg;
  if (starts_with(head, "GIF89a") || starts_with(head, "GIF87a")) return InputFormat::Gif;
  // RIFF also wraps other kinds of data such as WAV, so the form type at byte 8 has to match too.
  if (head.size() >= 12 && starts_with(head, "RIFF") && std::memcmp(head.data() + 8, "WEBP", 4) == 0) {
    return InputFormat::WebP;
  }
  // The explicit length keeps the zero byte, at which a view made from the literal alone would
  // end.
  if (starts_with(head, std::string_view("MM\0*", 4)) || starts_with(head, std::string_view("II*\0", 4))) {
    return InputFormat::Tiff;
  }
  if (starts_with(head, "DDS ")) return InputFormat::Dds;
  if (starts_with(head, "BM")) return InputFormat::Bmp;
  if (starts_with(head, std::string_view("\0\0\1\0", 4))) return InputFormat::Ico;
  if (starts_with(head, "#?RADIANCE")) return InputFormat::Hdr;
  if (head.size() >= 12 && head[0] == 0 && head[1] == 0 && std::memcmp(head.data() + 4, "ftypavif", 8) == 0) {
    return InputFormat::Avif;
  }
  if (starts_with(head, "\x76\x2f\x31\x01")) return InputFormat::OpenExr;
  if (starts_with(head, "qoif")) return InputFormat::Qoi;
  if (head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7') return InputFormat::Pnm;
  if (starts_with(head, "farbfeld")) return InputFormat::Farbfeld;
  return std::nullopt;
}

std::string input_extension(const std::filesystem::path& path) {
  const auto extension = path_extension(path);
  if (!extension || !text::is_valid_utf8(*extension)) return {};
  return lowercase_key_text(*extension);
}

Result<InputFormat> detect_input_format(const std::filesystem::path& path) {
  auto head_result = read_file_head(path, kDetectionHeadBytes);
  if (!head_result.ok()) return error_with_context(std::move(head_result).error(), "Failed to open input file");
  const ByteBlock& head = *head_result;

  const std::string ext = input_extension(path);
  // Any listed extension counts, not just the matching one: TIFF data named photo.jpg is still
  // taken as TIFF.
  const bool known_extension = is_heif_extension(ext) || format_from_extension(ext).has_value();

  const std::vector<Brand> brands = ftyp_brands(head);
  if (!brands.empty()) {
    // The major brand decides before the compatible ones, so a file with major avif that also
    // lists heic is AVIF. When the major brand is neither kind, such as mif1, the whole list is
    // searched for HEIF first, and one naming both is HEIF.
    if (is_heif_brand(brands.front())) return InputFormat::Heif;
    if (is_avif_brand(brands.front())) return InputFormat::Avif;
    if (std::any_of(brands.begin(), brands.end(), is_heif_brand)) return InputFormat::Heif;
    if (std::any_of(brands.begin(), brands.end(), is_avif_brand)) return InputFormat::Avif;
  }

  if (const auto guessed = guess_format_from_signature(head)) {
    switch (*guessed) {
      case InputFormat::Png: case InputFormat::Jpeg: case InputFormat::Gif: case InputFormat::WebP:
      case InputFormat::Bmp: case InputFormat::Avif:
        return *guessed;
      // Other kinds of file, many camera raw formats among them, also begin with the TIFF header;
      // under an extension not known here they fall through and end as unsupported.
      case InputFormat::Tiff: case InputFormat::Ico:
        if (known_extension) return *guessed;
        break;
      // Signatures such as those of DDS, HDR or QOI do not settle the format; the extension still
      // gets its say.
      default:
        break;
    }
  }

  // Reached when the content decided nothing, so the name alone picks the format here, even for an
  // empty file.
  if (is_heif_extension(ext)) return InputFormat::Heif;
  if (const auto by_extension = format_from_extension(ext)) return *by_extension;
  return error_unsupported_input_format(ext);
}

const char* format_name(InputFormat format) {
  switch (format) {
    case InputFormat::Png: return "png";
    case InputFormat::Jpeg: return "jpg";
    case InputFormat::Gif: return "gif";
    case InputFormat::WebP: return "webp";
    case InputFormat::Tiff: return "tiff";
    case InputFormat::Bmp: return "bmp";
    case InputFormat::Ico: return "ico";
    case InputFormat::Avif: return "avif";
    case InputFormat::Heif: return "heic";
    default: return "image";
  }
}

const char* format_code_name(InputFormat format) {
  switch (format) {
    case InputFormat::Png: return "Png";
    case InputFormat::Jpeg: return "Jpeg";
    case InputFormat::Gif: return "Gif";
    case InputFormat::WebP: return "WebP";
    case InputFormat::Pnm: return "Pnm";
    case InputFormat::Tiff: return "Tiff";
    case InputFormat::Tga: return "Tga";
    case InputFormat::Dds: return "Dds";
    case InputFormat::Bmp: return "Bmp";
    case InputFormat::Ico: return "Ico";
    case InputFormat::Hdr: return "Hdr";
    case InputFormat::OpenExr: return "OpenExr";
    case InputFormat::Farbfeld: return "Farbfeld";
    case InputFormat::Avif: return "Avif";
    case InputFormat::Qoi: return "Qoi";
    case InputFormat::Pcx: return "Pcx";
    case InputFormat::Heif: return "Heif";
  }
  // The switch has no default; a value outside its cases ends here.
  return "Unknown";
}

}  // namespace korvane
