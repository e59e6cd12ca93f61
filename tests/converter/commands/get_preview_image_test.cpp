/*
 * Checks the thumbnails that get_preview_image replies as data URLs: their size, format, colour
 * profile and pixels, and the error texts when loading fails. Most tests go through one helper,
 * which runs the command, unpacks the URL into a file and checks that no preview memory stays
 * reserved. The ConverterState passed along holds one last loaded picture, and a picture found
 * there is used in place of a new decode. The order of calls on one state therefore decides which
 * path a thumbnail takes, and tests that need a reduced decode start with a new state.
 */
#include "converter/commands/get_preview_image.h"

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "converter/commands/command_test_support.h"
#include "converter/commands/picture_checks.h"
#include "converter/decode/decode_image.h"
#include "converter/info/load_input.h"
#include "converter/info/loaded_image.h"
#include "converter/runner/memory_gate.h"
#include "converter/state/converter_state.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Runs the command and unpacks its picture into `folder`. The checks here don't stop the test: a
// failed reply is recorded and an empty DataUrlPicture comes back, so the caller's own comparisons
// still run.
test::DataUrlPicture thumbnail(ConverterState& state, const fs::path& path, std::uint32_t max_dim,
                               const fs::path& folder) {
  const CommandReply reply = get_preview_image(state, GetPreviewImageArgs{path.native(), max_dim});
  EXPECT_TRUE(reply.ok()) << reply.text();
  // Checked before the early return, so a reply that failed must have given its reservation back
  // as well.
  EXPECT_EQ(new_preview_memory_gate().reserved(), 0u);
  if (!reply.ok()) return {};
  const json::Value url = test::parse_json(reply.text());
  EXPECT_TRUE(url.is_string());
  return url.is_string() ? test::inspect_data_url(url.as_string(), folder) : test::DataUrlPicture{};
}

// PSNR in dB of two 8-bit pictures of one kind and size; -1 when they differ in shape.
double psnr(const Picture& a, const Picture& b) {
  // Empty pictures count as different. Without that, two failed decodes, which decoded_pixels
  // returns as empty pictures, would have a sum of 0 and pass as identical.
  if (a.kind() != b.kind() || a.width() != b.width() || a.height() != b.height() || a.empty()) return -1.0;
  double sum = 0.0;
  // The bytes are widened to int before the subtraction, so a difference may be negative; one
  // factor is made double so that the product and the sum are floating point.
  for (std::size_t i = 0; i < a.byte_size(); ++i) sum += (a.u8()[i] - b.u8()[i]) * double(a.u8()[i] - b.u8()[i]);
  // Identical pictures would divide by zero, so they get 999. Otherwise this is 10 * log10(255² /
  // mean squared error): a mean squared error of 65.025 gives 65025 / 65.025 = 1000, which is 30
  // dB.
  return sum == 0.0 ? 999.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.byte_size()) / sum);
}

// Gives an empty picture when the file can't be decoded, which psnr then turns into -1, below any
// threshold.
Picture decoded_pixels(const fs::path& file) {
  Result<DecodedImage> decoded = decode_image(file);
  EXPECT_TRUE(decoded.ok()) << file;
  return decoded.ok() ? std::move(decoded->picture) : Picture();
}

TEST(GetPreviewImage, BoundAndSize) {
  // The requested size is held between 32 and 2048: 0 and 10 rise to 32, 100000 falls to 2048, and
  // 500 stays.
  const std::pair<std::uint32_t, std::uint32_t> bounds[] = {{0, 32}, {10, 32}, {32, 32}, {500, 500}, {2048, 2048}, {100000, 2048}};
  for (const auto& [max_dim, bound] : bounds) EXPECT_EQ(thumbnail_bound(max_dim), bound) << max_dim;
  struct Case {
    std::uint32_t w, h, bound;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  };
  // The longer side shrinks to the bound and the other follows, rounded: 2001 * 2048 / 3000 =
  // 1366.02 gives 1366. A side doesn't fall below 1, though 1 * 1024 / 5000 would round to 0. A
  // picture that already fits gives no size, since nothing is enlarged; 1024x1024 at 1024 is the
  // edge of that.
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
  // The two alpha fixtures show that the format follows the picture and not the file type: both
  // are PNG files, yet one is answered as PNG and the other as JPEG. Sizes 0 and 10 both become
  // 32, so 300x200 gives 32 by 200 * 32 / 300 = 21.3, which is 21. The 16-bit fixture comes back
  // with 8 bits a channel, at its own 40x30.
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
    // The type named in the URL and the format found in the bytes are checked apart, so they can't
    // drift from each other.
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
  // A profile over the limit is left out and the thumbnail is still made, so the reply is a
  // picture without a profile and not an error.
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
  // Later checks compare this pointer, so they tell the same kept object from an equal picture
  // that was loaded again.
  const auto kept = state.last_loaded_image();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->decoded.picture.width(), 64u);

  // At 256 the second picture is loaded for this reply alone, and the slot must still hold the
  // first.
  thumbnail(state, second, 256, dir.path());
  EXPECT_EQ(state.last_loaded_image(), kept);
  // A picture found in the slot is used by a small thumbnail too.
  thumbnail(state, first, 256, dir.path());
  EXPECT_EQ(state.last_loaded_image(), kept);

  thumbnail(state, second, 512, dir.path());
  ASSERT_NE(state.last_loaded_image(), kept);
  // The widths tell the fixtures apart: 64 is photo.png, 32 is alpha.png.
  EXPECT_EQ(state.last_loaded_image()->decoded.picture.width(), 32u);

  // A JPEG kept for later commands is decoded whole.
  thumbnail(state, test::fixture_path("commands/thumb-orient6.jpg"), 512, dir.path());
  ASSERT_NE(state.last_loaded_image(), nullptr);
  EXPECT_EQ(state.last_loaded_image()->decoded.picture.width(), 600u);
  EXPECT_EQ(state.last_loaded_image()->decoded.picture.height(), 900u);
}

// Small thumbnails of a JPEG read it at a reduced scale, of a HEIC its thumbnail item: the
// reply keeps the size and, within the encoders' noise, the pixels of a thumbnail made from
// the whole picture.
TEST(GetPreviewImage, SmallThumbnailsDecodeReduced) {
  test::TempDir dir;
  struct Case {
    const char* fixture;
    std::uint32_t max_dim;
    std::uint32_t width, height;            // the reply
    std::uint32_t reduced_w, reduced_h;     // the reduced decode, display-oriented
    std::uint32_t whole_w, whole_h;
  };
  // JPEG sizes are the whole size divided by 2, 4 or 8 and rounded up, with the largest divisor
  // that still covers the thumbnail. For 1001x667 at 256, a quarter is 251 wide and too small, so
  // half is read: 501x334. At 100, an eighth is enough: 126x84. The CMYK case fits exactly, 800 /
  // 8 = 100. Both HEIC rows have a 240x160 thumbnail, turned in the second.
  const Case cases[] = {
      {"thumb-1001x667.jpg", 100, 100, 67, 126, 84, 1001, 667},
      {"thumb-1001x667.jpg", 256, 256, 171, 501, 334, 1001, 667},
      {"thumb-progressive.jpg", 32, 32, 21, 126, 84, 1001, 667},
      {"thumb-orient6.jpg", 128, 85, 128, 150, 225, 600, 900},
      {"thumb-orient8.jpg", 64, 43, 64, 75, 113, 600, 900},
      {"thumb-cmyk.jpg", 100, 100, 75, 100, 75, 800, 600},
      {"thumb-grey.jpg", 200, 200, 143, 389, 278, 777, 555},
      {"heic-thumb.heic", 112, 112, 75, 240, 160, 1200, 800},
      {"heic-thumb-turned.heic", 112, 75, 112, 160, 240, 800, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + std::to_string(c.max_dim));
    const fs::path path = test::fixture_path(std::string("commands/") + c.fixture);
    // A new state for each case, because the full-size picture kept by the case before would be
    // used in place of a reduced decode; two cases share one file.
    ConverterState state;
    const auto wanted = [&](std::uint32_t w, std::uint32_t h) { return thumbnail_size(w, h, c.max_dim); };
    const auto reduced = load_input_reduced(state, path, wanted);
    ASSERT_TRUE(reduced.ok()) << error_user_text(reduced.error());
    const DecodedImage& image = (*reduced)->decoded;
    EXPECT_EQ(image.picture.width(), c.reduced_w);
    EXPECT_EQ(image.picture.height(), c.reduced_h);
    // The reduced picture carries the size of the whole one, in display orientation like the rest
    // of the row.
    ASSERT_TRUE(image.reducedFrom.has_value());
    EXPECT_EQ(image.reducedFrom->width, c.whole_w);
    EXPECT_EQ(image.reducedFrom->height, c.whole_h);
    // A reduced picture must stay out of the slot, or a later command would take it for the whole
    // image.
    EXPECT_EQ(state.last_loaded_image(), nullptr);

    // The slot is still empty here, so this thumbnail comes from the reduced decode. It has to run
    // before the larger request below fills the slot.
    const test::DataUrlPicture fast = thumbnail(state, path, c.max_dim, dir.path());
    EXPECT_EQ(fast.report.width, c.width);
    EXPECT_EQ(fast.report.height, c.height);
    // The whole picture in the slot takes the full path.
    thumbnail(state, path, kRememberedThumbnailBound, dir.path());
    ASSERT_NE(state.last_loaded_image(), nullptr);
    EXPECT_FALSE(state.last_loaded_image()->decoded.reducedFrom.has_value());
    // The same request as for `fast`; what differs is the whole picture now in the slot.
    const test::DataUrlPicture full = thumbnail(state, path, c.max_dim, dir.path());
    EXPECT_EQ(full.report.width, c.width);
    EXPECT_EQ(full.report.height, c.height);
    EXPECT_EQ(fast.report.icc_description, full.report.icc_description);
    // 30 dB allows a mean squared error of about 65, or roughly 8 levels of 255. A wrong turn or a
    // shifted crop in the reduced path would normally fall well below that.
    EXPECT_GE(psnr(decoded_pixels(fast.file), decoded_pixels(full.file)), 30.0);
  }
  // The comparison above would also pass if both paths lost the profile, so its description is
  // checked here against a fixed text, each time with an empty slot.
  for (const char* fixture : {"thumb-1001x667.jpg", "heic-thumb.heic"}) {
    ConverterState state;
    EXPECT_EQ(thumbnail(state, test::fixture_path(std::string("commands/") + fixture), 64, dir.path()).report.icc_description,
              "Korvane thumbnail test profile");
  }
}

TEST(GetPreviewImage, ReducedDecodesFailAsWholeOnesDo) {
  // Each file is asked for at the bound that decodes the whole picture and then at 64. Comparing
  // full replies means the error text can't depend on the thumbnail size.
  for (const char* fixture : {"commands/thumb-damaged.jpg", "decode/huge.jpg", "decode/garbage.jpg"}) {
    ConverterState state;
    const std::string path = test::fixture_path(fixture).native();
    const CommandReply whole = get_preview_image(state, GetPreviewImageArgs{path, kRememberedThumbnailBound});
    const CommandReply reduced = get_preview_image(state, GetPreviewImageArgs{path, 64});
    EXPECT_FALSE(reduced.ok()) << fixture;
    EXPECT_EQ(reduced, whole) << fixture;
  }
}

TEST(GetPreviewImage, FailuresReplyTheLoadersTexts) {
  test::TempDir dir;
  ConverterState state;
  // The folder has a picture's extension, so the refusal has to come from what the path is and not
  // from its name.
  fs::create_directory(dir / "folder.png");
  test::write_file_text(dir / "broken.png", "not a picture");
  EXPECT_EQ(get_preview_image(state, GetPreviewImageArgs{(dir / "missing.png").native(), 256}),
            CommandReply::error("Failed to read input file: No such file or directory (os error 2)"));
  EXPECT_EQ(get_preview_image(state, GetPreviewImageArgs{(dir / "folder.png").native(), 256}),
            CommandReply::error("Input path is a folder, not an image: \"" + (dir / "folder.png").native() + "\""));
  const CommandReply broken = get_preview_image(state, GetPreviewImageArgs{(dir / "broken.png").native(), 256});
  EXPECT_FALSE(broken.ok());
  // The helper isn't used in this test, so the gate is checked here, after three failed loads.
  EXPECT_EQ(new_preview_memory_gate().reserved(), 0u);
}

}  // namespace
}  // namespace korvane
