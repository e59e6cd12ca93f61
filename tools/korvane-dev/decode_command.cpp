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
#include "pam_writer.h"

namespace korvane::dev {
namespace {

// An absent block and an empty one both count as 0, so the printed sizes do not tell them apart.
std::size_t block_size(const std::optional<ByteBlock>& block) { return block ? block->size() : 0; }

int run_decode(const std::vector<std::string>& args) {
  std::string file;
  std::string pam;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A trailing --pam with no value fails this test and is then taken as the file name, or leads
    // to the usage text when a file was already given.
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
    // Goes to standard output in place of the JSON line, so a caller must check for status 1
    // before parsing.
    std::printf("error: %s\n", error_user_text(decoded.error()).c_str());
    return 1;
  }
  const DecodedImage& image = *decoded;
  const MetadataBundle& m = image.metadata;
  // Doubled braces print as single ones. The format and pixel kind names are inserted without JSON
  // escaping, so they must not contain quotes or backslashes.
  std::printf("%s\n",
              fmt::format("{{\"format\":\"{}\",\"width\":{},\"height\":{},\"pixelKind\":\"{}\",\"sourceBitDepth\":{},"
                          "\"multiFrame\":{},\"iccBytes\":{},\"exifBytes\":{},\"xmpBytes\":{},\"iptcBytes\":{}}}",
                          image.format, image.picture.width(), image.picture.height(),
                          pixel_kind_name(image.picture.kind()), image.sourceBitDepth, image.multiFrame,
                          block_size(m.icc), block_size(m.exif), block_size(m.xmp), block_size(m.iptc))
                  .c_str());
  // Runs after the facts are printed, so a failed write still leaves the JSON line on standard
  // output, with status 1.
  if (!pam.empty() && !write_pam(image.picture, pam)) {
    std::fprintf(stderr, "korvane-dev decode: cannot write %s\n", pam.c_str());
    return 1;
  }
  return 0;
}

// Constructed during static initialisation, which registers the command before main starts.
const DevCommandRegistration kRegistration({"decode", "decode FILE [--pam OUT]", run_decode});

}  // namespace
}  // namespace korvane::dev
