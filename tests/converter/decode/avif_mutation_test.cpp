// Damaged copies of a real AVIF file go through every reader of this folder: each must give
// an answer (a picture, an absent result or a decoder error), never a crash or a hang. Run
// under the sanitizers this also checks every read stays inside its buffer.

#include <gtest/gtest.h>

#include <random>

#include "converter/decode/avif/avif_decoder.h"
#include "converter/decode/avif/avif_header.h"
#include "converter/decode/avif/avif_metadata.h"
#include "support/test_support.h"

namespace korvane {
namespace {

void exercise(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  if (const auto header = read_avif_header(bytes)) {
    EXPECT_GT(header->width, 0u);
    EXPECT_GT(header->height, 0u);
  }
  (void)read_avif_metadata_items(file);
  DecoderBuild build = open_avif_decoder(file);
  if (!build.decoder) {
    EXPECT_FALSE(build.error.text.empty());
    return;
  }
  Picture picture;
  if (!build.decoder->read_picture(picture)) {
    EXPECT_EQ(picture.width(), build.decoder->width());
    EXPECT_EQ(picture.height(), build.decoder->height());
  }
}

TEST(AvifMutation, DamagedFilesAreAnsweredSafely) {
  const auto original = test::read_file_bytes(test::fixture_path("avif-10-alpha.avif"));
  ASSERT_GT(original.size(), 600u);
  test::TempDir dir;
  const auto path = dir / "damaged.avif";
  // One decoder thread: the output does not depend on it, and starting threads 600 times
  // would dominate the test's time.
  set_avif_decoder_threads(1);
  std::mt19937 rng(20261217);
  // Most damage goes to the boxes before the coded data, where the readers' choices are.
  std::uniform_int_distribution<std::size_t> head_pos(0, 599);
  std::uniform_int_distribution<std::size_t> any_pos(0, original.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> kind(0, 9);
  for (int round = 0; round < 300; ++round) {
    auto bytes = original;
    switch (kind(rng)) {
      case 0: bytes.resize(any_pos(rng)); break;
      case 1: bytes[any_pos(rng)] = static_cast<std::uint8_t>(byte(rng)); break;
      case 2: {  // a size field turned into a large or special value
        const std::size_t at = head_pos(rng) & ~std::size_t{3};
        const std::uint8_t values[] = {0x00, 0x01, 0x7F, 0xFF};
        for (int i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = values[byte(rng) % 4];
        break;
      }
      default:
        for (int i = 0; i < 1 + kind(rng); ++i) bytes[head_pos(rng)] = static_cast<std::uint8_t>(byte(rng));
        break;
    }
    test::write_file_bytes(path, bytes);
    SCOPED_TRACE(round);
    exercise(path, bytes);
  }
  set_avif_decoder_threads(0);
}

}  // namespace
}  // namespace korvane
