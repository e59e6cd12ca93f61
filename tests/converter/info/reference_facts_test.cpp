// Facts of real files made by other tools against what the reference tools report, and
// against the picture that decoding the same file produces.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "converter/decode/decode_image.h"
#include "converter/decode/heif/heif_decode.h"
#include "converter/info/read_image_info.h"
#include "info_test_support.h"

namespace korvane {
namespace {

struct Reference {
  std::string file;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string alpha;  // "0", "1" or "-" (not told)
  std::string depth;  // bits per channel or "-"
};

std::vector<Reference> load_references() {
  std::ifstream in(test::info_fixture("reference.txt"));
  std::vector<Reference> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Reference r;
    if (fields >> r.file >> r.width >> r.height >> r.alpha >> r.depth) out.push_back(r);
  }
  return out;
}

std::string expected_format(const std::string& file) {
  const std::string ext = std::filesystem::path(file).extension().string();
  if (ext == ".jpg") return "jpg";
  if (ext == ".tif") return "tiff";
  if (ext == ".heic") return "heic";
  return ext.substr(1);
}

TEST(ReferenceFacts, MatchTheReferenceTools) {
  const std::vector<Reference> references = load_references();
  ASSERT_GE(references.size(), 30u);
  for (const Reference& r : references) {
    SCOPED_TRACE(r.file);
    const auto path = test::info_fixture(r.file);
    const Result<ImageInfo> info = read_image_info(path);
    ASSERT_TRUE(info.ok()) << error_user_text(info.error());
    EXPECT_EQ(info->width, r.width);
    EXPECT_EQ(info->height, r.height);
    EXPECT_EQ(info->format, expected_format(r.file));
    EXPECT_EQ(info->size, std::filesystem::file_size(path));
    EXPECT_EQ(info->path, path.string());
    EXPECT_EQ(info->name, r.file);
    if (r.alpha != "-") {
      EXPECT_EQ(info->hasAlpha, r.alpha == "1");
    }
    if (r.depth != "-") {
      EXPECT_EQ(std::to_string(info->bitDepth), r.depth);
    }
  }
}

// The decoder that decode_image uses for the file's format.
Result<DecodedImage> decode_like_decode_image(const std::filesystem::path& path) {
  if (path.extension() == ".heic") return decode_heif(path);
  return decode_image(path);
}

// The facts read from headers describe the picture the decoder delivers: same displayed
// size (orientation and rotation applied the same way) and the same alpha.
TEST(ReferenceFacts, AgreeWithTheDecodedPicture) {
  for (const Reference& r : load_references()) {
    if (r.file == "jpeg-12bit-header.jpg" || r.file == "jpeg-large-orient6.jpg") continue;  // not decodable / slow
    SCOPED_TRACE(r.file);
    const auto path = test::info_fixture(r.file);
    const Result<ImageInfo> info = read_image_info(path);
    Result<DecodedImage> decoded = decode_like_decode_image(path);
    ASSERT_TRUE(info.ok() && decoded.ok());
    EXPECT_EQ(info->width, decoded->picture.width());
    EXPECT_EQ(info->height, decoded->picture.height());
    // The AVIF decoder always delivers RGBA; its header tells whether an alpha plane exists.
    if (info->format != "avif") {
      EXPECT_EQ(info->hasAlpha, has_alpha(decoded->picture.kind()));
    }
    EXPECT_EQ(info->bitDepth, decoded->sourceBitDepth);
  }
}

}  // namespace
}  // namespace korvane
