#include "converter/commands/get_preview_image.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "converter/commands/command_test_support.h"
#include "converter/commands/picture_checks.h"
#include "converter/info/loaded_image.h"
#include "converter/runner/memory_gate.h"
#include "converter/state/converter_state.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

test::DataUrlPicture thumbnail(ConverterState& state, const fs::path& path, std::uint32_t max_dim,
                               const fs::path& folder) {
  const CommandReply reply = get_preview_image(state, GetPreviewImageArgs{path.native(), max_dim});
  EXPECT_TRUE(reply.ok()) << reply.text();
  EXPECT_EQ(new_preview_memory_gate().reserved(), 0u);
  if (!reply.ok()) return {};
  const json::Value url = test::parse_json(reply.text());
  EXPECT_TRUE(url.is_string());
  return url.is_string() ? test::inspect_data_url(url.as_string(), folder) : test::DataUrlPicture{};
}

TEST(GetPreviewImage, BoundAndSize) {
  const std::pair<std::uint32_t, std::uint32_t> bounds[] = {{0, 32}, {10, 32}, {32, 32}, {500, 500}, {2048, 2048}, {100000, 2048}};
  for (const auto& [max_dim, bound] : bounds) EXPECT_EQ(thumbnail_bound(max_dim), bound) << max_dim;
  struct Case {
    std::uint32_t w, h, bound;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  };
  const Case cases[] = {
      {4000, 3000, 1024, {{1024, 768}}}, {300, 200, 1024, std::nullopt}, {5000, 1, 1024, {{1024, 1}}},
      {1, 5000, 32, {{1, 32}}},          {1024, 1024, 1024, std::nullopt}, {1025, 1025, 1024, {{1024, 1024}}},
      {3000, 2001, 2048, {{2048, 1366}}},
  };
  for (const Case& c : cases) {
    const auto got = thumbnail_size(c.w, c.h, c.bound);
    EXPECT_EQ(got.has_value(), c.size.has_value()) << c.w << "x" << c.h;
    if (got && c.size) {
      EXPECT_EQ(std::make_pair(got->width, got->height), *c.size) << c.w << "x" << c.h;
    }
  }
}

TEST(GetPreviewImage, TheCasesOfThePart) {
  test::TempDir dir;
  ConverterState state;
  struct Case {
    const char* fixture;
    std::uint32_t max_dim;
    const char* format;
    std::uint32_t width, height;
    bool alpha;
    const char* png_type;  // PNG only
  };
  const Case cases[] = {
      {"commands/photo-4000x3000.jpg", 1024, "JPEG", 1024, 768, false, ""},
      {"commands/alpha-one-pixel.png", 1024, "PNG", 300, 200, true, "32-bit RGB+alpha"},
      {"commands/alpha-opaque.png", 1024, "JPEG", 300, 200, false, ""},
      {"commands/alpha-opaque.png", 0, "JPEG", 32, 21, false, ""},
      {"commands/alpha-opaque.png", 10, "JPEG", 32, 21, false, ""},
      {"commands/photo-4000x3000.jpg", 100000, "JPEG", 2048, 1536, false, ""},
      {"commands/strip-5000x1.png", 1024, "JPEG", 1024, 1, false, ""},
      {"pipeline-rgba16.png", 256, "PNG", 40, 30, true, "32-bit RGB+alpha"},
  };
  for (const Case& c : cases) {
    const test::DataUrlPicture picture = thumbnail(state, test::fixture_path(c.fixture), c.max_dim, dir.path());
    EXPECT_EQ(picture.mime, std::string(c.format) == "PNG" ? "image/png" : "image/jpeg") << c.fixture;
    EXPECT_EQ(picture.report.format, c.format) << c.fixture;
    EXPECT_EQ(picture.report.width, c.width) << c.fixture << " " << c.max_dim;
    EXPECT_EQ(picture.report.height, c.height) << c.fixture << " " << c.max_dim;
    EXPECT_EQ(picture.report.alpha, c.alpha) << c.fixture;
    if (*c.png_type != '\0') {
      EXPECT_EQ(picture.report.png_colour_type, c.png_type) << c.fixture;
    }
  }
}

TEST(GetPreviewImage, OnlyProfilesUpTo256KiBGoAlong) {
  test::TempDir dir;
  ConverterState state;
  EXPECT_EQ(thumbnail(state, test::fixture_path("pipeline-meta.jpg"), 256, dir.path()).report.icc_description,
            "Korvane wide gamut test");
  const test::DataUrlPicture large = thumbnail(state, test::fixture_path("commands/large-profile.jpg"), 256, dir.path());
  EXPECT_EQ(large.report.icc_description, "");
  EXPECT_EQ(large.report.format, "JPEG");
  // Nothing else travels: no EXIF, no XMP.
  const test::ProcessResult tags =
      test::run_process({"/usr/bin/exiftool", "-s", "-s", "-EXIF:all", "-XMP:all", large.file.native()});
  EXPECT_EQ(tags.out, "");
  const test::DataUrlPicture details = thumbnail(state, test::fixture_path("commands/details-600x400.jpg"), 256, dir.path());
  EXPECT_EQ(test::run_process({"/usr/bin/exiftool", "-s", "-s", "-EXIF:all", "-XMP:all", details.file.native()}).out, "");
}

TEST(GetPreviewImage, OnlyLargeThumbnailsReplaceTheLastPicture) {
  test::TempDir dir;
  ConverterState state;
  const fs::path first = test::copy_fixture("photo.png", dir / "first.png");
  const fs::path second = test::copy_fixture("alpha.png", dir / "second.png");
  thumbnail(state, first, 512, dir.path());
  const auto kept = state.last_loaded_image();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->decoded.picture.width(), 64u);

  thumbnail(state, second, 256, dir.path());
  EXPECT_EQ(state.last_loaded_image(), kept);
  // A picture found in the slot is used by a small thumbnail too.
  thumbnail(state, first, 256, dir.path());
  EXPECT_EQ(state.last_loaded_image(), kept);

  thumbnail(state, second, 512, dir.path());
  ASSERT_NE(state.last_loaded_image(), kept);
  EXPECT_EQ(state.last_loaded_image()->decoded.picture.width(), 32u);
}

TEST(GetPreviewImage, FailuresReplyTheLoadersTexts) {
  test::TempDir dir;
  ConverterState state;
  fs::create_directory(dir / "folder.png");
  test::write_file_text(dir / "broken.png", "not a picture");
  EXPECT_EQ(get_preview_image(state, GetPreviewImageArgs{(dir / "missing.png").native(), 256}),
            CommandReply::error("Failed to read input file: No such file or directory (os error 2)"));
  EXPECT_EQ(get_preview_image(state, GetPreviewImageArgs{(dir / "folder.png").native(), 256}),
            CommandReply::error("Input path is a folder, not an image: \"" + (dir / "folder.png").native() + "\""));
  const CommandReply broken = get_preview_image(state, GetPreviewImageArgs{(dir / "broken.png").native(), 256});
  EXPECT_FALSE(broken.ok());
  EXPECT_EQ(new_preview_memory_gate().reserved(), 0u);
}

}  // namespace
}  // namespace korvane
