// Damaged copies of real files through the header fast paths: every cut and a spread of
// changed bytes either answer plausible facts or give nothing, never a crash or a hang.
#include <gtest/gtest.h>

#include <random>

#include "converter/info/picture_facts.h"
#include "info_test_support.h"

namespace korvane {
namespace {

void expect_plausible(const std::optional<PictureFacts>& facts) {
  if (!facts) return;
  EXPECT_GT(facts->width, 0u);
  EXPECT_GT(facts->height, 0u);
}

TEST(DamagedHeaders, CutsAndChangedBytesNeverBreakTheFastPaths) {
  const struct {
    const char* name;
    InputFormat format;
  } sources[] = {
      {"jpeg-orient6.jpg", InputFormat::Jpeg},
      {"jpeg-app1-after-sof.jpg", InputFormat::Jpeg},
      {"avif-12-irot1.avif", InputFormat::Avif},
      {"heif-irot1.heic", InputFormat::Heif},
      {"png-rgba16.png", InputFormat::Png},
      {"png-exif-tail-orient6.png", InputFormat::Png},
  };
  test::TempDir dir;
  std::mt19937 random(20240611);
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    const std::vector<std::uint8_t> original = test::read_file_bytes(test::info_fixture(source.name));
    const std::size_t header = std::min<std::size_t>(original.size(), 2000);
    const auto path = dir / source.name;
    for (std::size_t cut = 0; cut < header; cut += 3) {
      test::write_file_bytes(path, std::vector<std::uint8_t>(original.begin(), original.begin() + cut));
      expect_plausible(read_header_facts(path, source.format));
    }
    for (int round = 0; round < 300; ++round) {
      std::vector<std::uint8_t> damaged = original;
      for (int k = 0; k < 1 + round % 4; ++k) {
        damaged[random() % header] = static_cast<std::uint8_t>(round % 2 ? random() : 0xFF);
      }
      test::write_file_bytes(path, damaged);
      expect_plausible(read_header_facts(path, source.format));
    }
  }
}

}  // namespace
}  // namespace korvane
