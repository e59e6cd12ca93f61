// korvane-dev decode FILE [--pam OUT]: decodes a picture as the converter does and prints its
// facts as one line of JSON; --pam writes the pixels for comparison with reference decoders.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "converter/decode/decode_image.h"
#include "dev_command.h"

namespace korvane::dev {
namespace {

std::size_t block_size(const std::optional<ByteBlock>& block) { return block ? block->size() : 0; }

// PAM with 8 or 16 bits per sample (big-endian, as PAM stores them); floats are scaled to 16.
bool write_pam(const Picture& picture, const std::filesystem::path& out) {
  const PixelKind kind = picture.kind();
  const std::uint32_t channels = picture.channels();
  const bool eight = sample_type(kind) == SampleType::U8;
  const char* tuple = channels == 1 ? "GRAYSCALE" : channels == 2 ? "GRAYSCALE_ALPHA" : channels == 3 ? "RGB" : "RGB_ALPHA";
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (f == nullptr) return false;
  const std::string header = fmt::format("P7\nWIDTH {}\nHEIGHT {}\nDEPTH {}\nMAXVAL {}\nTUPLTYPE {}\nENDHDR\n",
                                         picture.width(), picture.height(), channels, eight ? 255 : 65535, tuple);
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  const std::size_t samples = std::size_t{picture.width()} * picture.height() * channels;
  if (eight) {
    ok = ok && std::fwrite(picture.data(), 1, samples, f) == samples;
  } else {
    std::vector<std::uint8_t> row;
    row.reserve(std::size_t{picture.width()} * channels * 2);
    const std::size_t per_row = std::size_t{picture.width()} * channels;
    for (std::uint32_t y = 0; y < picture.height() && ok; ++y) {
      row.clear();
      for (std::size_t i = 0; i < per_row; ++i) {
        std::uint16_t v;
        if (kind == PixelKind::Rgb32F || kind == PixelKind::Rgba32F) {
          const float s = reinterpret_cast<const float*>(picture.row(y))[i];
          const float c = std::isnan(s) ? 0.0f : std::fmin(1.0f, std::fmax(0.0f, s));
          v = static_cast<std::uint16_t>(std::lround(c * 65535.0f));
        } else {
          v = reinterpret_cast<const std::uint16_t*>(picture.row(y))[i];
        }
        row.push_back(static_cast<std::uint8_t>(v >> 8));
        row.push_back(static_cast<std::uint8_t>(v));
      }
      ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
  }
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

int run_decode(const std::vector<std::string>& args) {
  std::string file;
  std::string pam;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--pam" && i + 1 < args.size()) {
      pam = args[++i];
    } else if (file.empty()) {
      file = args[i];
    } else {
      std::fprintf(stderr, "usage: korvane-dev decode FILE [--pam OUT]\n");
      return 2;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: korvane-dev decode FILE [--pam OUT]\n");
    return 2;
  }
  auto decoded = decode_image(std::filesystem::path(file));
  if (!decoded.ok()) {
    std::printf("error: %s\n", error_user_text(decoded.error()).c_str());
    return 1;
  }
  const DecodedImage& image = *decoded;
  const MetadataBundle& m = image.metadata;
  std::printf("%s\n",
              fmt::format("{{\"format\":\"{}\",\"width\":{},\"height\":{},\"pixelKind\":\"{}\",\"sourceBitDepth\":{},"
                          "\"multiFrame\":{},\"iccBytes\":{},\"exifBytes\":{},\"xmpBytes\":{},\"iptcBytes\":{}}}",
                          image.format, image.picture.width(), image.picture.height(),
                          pixel_kind_name(image.picture.kind()), image.sourceBitDepth, image.multiFrame,
                          block_size(m.icc), block_size(m.exif), block_size(m.xmp), block_size(m.iptc))
                  .c_str());
  if (!pam.empty() && !write_pam(image.picture, pam)) {
    std::fprintf(stderr, "korvane-dev decode: cannot write %s\n", pam.c_str());
    return 1;
  }
  return 0;
}

const DevCommandRegistration kRegistration({"decode", "decode FILE [--pam OUT]", run_decode});

}  // namespace
}  // namespace korvane::dev
