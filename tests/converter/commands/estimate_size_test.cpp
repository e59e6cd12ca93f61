/*
 * Compares the size estimated for a conversion with what the converter really writes. A picture
 * with no side above 768 pixels is encoded whole, so its estimate must match to the byte; a larger
 * one is judged from a sample of tiles, scaled up by pixel count. The layout and arithmetic
 * functions are tested on plain numbers. The other tests run estimate_size on fixtures, mostly
 * through estimate_of, which also checks the shape of the reply and that no preview memory stays
 * reserved, while converted_size supplies the real size.
 */
#include "converter/commands/estimate_size.h"

#include <cmath>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "converter/commands/command_test_support.h"
#include "converter/commands/convert_image.h"
#include "converter/commands/estimate_sample.h"
#include "converter/encode/encode_image.h"
#include "converter/info/load_input.h"
#include "converter/runner/memory_gate.h"
#include "converter/state/converter_state.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

ConversionOptions options_for(OutputFormat format, bool strip = true) {
  ConversionOptions options;
  options.format = format;
  options.quality = 75;
  options.stripMetadata = strip;
  return options;
}

struct Estimate {
  std::uint64_t size = 0;
  double reduction = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

Estimate estimate_of(ConverterState& state, const fs::path& path, const ConversionOptions& options) {
  const CommandReply reply = estimate_size(state, EstimateSizeArgs{path.native(), options});
  EXPECT_TRUE(reply.ok()) << reply.text();
  Estimate out;
  // The EXPECT above does not stop the function, and an error text has no members to read, so a
  // failed estimate returns zeros.
  if (!reply.ok()) return out;
  // Fixes the names, the order and the number form of the four members, which a comparison of
  // parsed values would not.
  EXPECT_TRUE(std::regex_match(
      reply.text(), std::regex(R"(\{"estimatedSize":\d+,"estimatedReduction":[-0-9.e]+,"outputWidth":\d+,"outputHeight":\d+\})")))
      << reply.text();
  const json::Value value = test::parse_json(reply.text());
  out.size = test::member(value, "estimatedSize").as_u64();
  out.reduction = test::member(value, "estimatedReduction").as_f64();
  out.width = test::member(value, "outputWidth").as_u64();
  out.height = test::member(value, "outputHeight").as_u64();
  EXPECT_EQ(new_preview_memory_gate().reserved(), 0u);
  return out;
}

// The bytes convert_image writes for the same picture and options.
std::uint64_t converted_size(const fs::path& input, const fs::path& output, const ConversionOptions& options) {
  // A state of its own keeps this conversion away from the picture cached in the state under test.
  ConverterState state;
  // Overwrite makes the command write to this exact path; a rename would leave the size below to
  // be read from an older file.
  const CommandReply reply = convert_image_body(state, {}, ConvertImageArgs{input.native(), output.native(), options, OnConflict::Overwrite});
  EXPECT_TRUE(reply.ok()) << reply.text();
  return fs::file_size(output);
}

TEST(EstimateSample, TheTilesOfThePart) {
  EXPECT_EQ(estimate_sample_layout(600, 400), std::nullopt);
  EXPECT_EQ(estimate_sample_layout(768, 768), std::nullopt);
  struct Case {
    std::uint32_t width, height;
    SampleLayout layout;
  };
  // A side gets as many whole 256-pixel tiles as fit, at least one and at most three, and a side
  // shorter than 256 shrinks the tile. Tile i of n starts at (side − tile) × (2i + 1) ÷ 2n,
  // rounded down. For 4000 wide that is 3744 × 1, 3 and 5 ÷ 6, giving 624, 1872 and 3120; for 600
  // high it is 344 × 1 and 3 ÷ 4, giving 86 and 258. Tiles are listed row by row.
  const Case cases[] = {
      {4000, 3000, {256, 256, 3, 3, {{624, 457}, {1872, 457}, {3120, 457}, {624, 1372}, {1872, 1372}, {3120, 1372},
                                     {624, 2286}, {1872, 2286}, {3120, 2286}}}},
      {2000, 300, {256, 256, 3, 1, {{290, 22}, {872, 22}, {1453, 22}}}},
      {769, 100, {256, 100, 3, 1, {{85, 0}, {256, 0}, {427, 0}}}},
      {300, 900, {256, 256, 1, 3, {{22, 107}, {22, 322}, {22, 536}}}},
      {1000, 600, {256, 256, 3, 2, {{124, 86}, {372, 86}, {620, 86}, {124, 258}, {372, 258}, {620, 258}}}},
  };
  for (const Case& c : cases) {
    const auto layout = estimate_sample_layout(c.width, c.height);
    ASSERT_TRUE(layout.has_value()) << c.width << "x" << c.height;
    EXPECT_EQ(*layout, c.layout) << c.width << "x" << c.height;
  }
  // Nine tiles form 768 × 768 = 589,824 sampled pixels. A sample of 100,000 bytes scales to about
  // 2,034,505.2, which rounds to 2,034,505.
  const SampleLayout big = *estimate_sample_layout(4000, 3000);
  EXPECT_EQ(big.sample_width(), 768u);
  EXPECT_EQ(big.sample_height(), 768u);
  // B = 12,000,000 × L ÷ 589,824, rounded half away from zero.
  EXPECT_EQ(scale_sample_size(4000, 3000, 100000, big), 2034505u);
  EXPECT_EQ(scale_sample_size(4000, 3000, 0, big), 0u);
}

TEST(EstimateSample, TotalsAndReduction) {
  // The total is at least 1, even when all its parts are zero.
  EXPECT_EQ(estimated_total_size(0, 0, 0), 1u);
  EXPECT_EQ(estimated_total_size(10, 20, 30), 60u);
  // An original of size zero would divide by zero, so it gives 0. Growth gives 0 too, and 250 out
  // of 1000 gives (1 − 0.25) × 100 = 75.
  EXPECT_EQ(estimated_reduction(0, 500), 0.0);
  EXPECT_EQ(estimated_reduction(1000, 2000), 0.0);
  EXPECT_EQ(estimated_reduction(1000, 250), 75.0);
}

TEST(EstimateSize, ASmallPictureIsEstimatedAtExactlyTheConvertedSize) {
  test::TempDir dir;
  const fs::path jpeg = test::copy_fixture("commands/photo-600x400.jpg", dir / "photo.jpg");
  ConverterState state;
  // At 600 × 400 the photo is encoded whole, so equality is demanded here and not a tolerance.
  for (const OutputFormat format : {OutputFormat::Jpg, OutputFormat::Webp, OutputFormat::Png}) {
    const ConversionOptions options = options_for(format);
    const Estimate estimate = estimate_of(state, jpeg, options);
    const std::uint64_t written = converted_size(jpeg, dir / ("out." + std::string(output_format_text(format))), options);
    EXPECT_EQ(estimate.size, written) << output_format_text(format);
    EXPECT_EQ(estimate.width, 600u);
    EXPECT_EQ(estimate.height, 400u);
    const double reduction = written >= fs::file_size(jpeg) ? 0.0 : (1.0 - double(written) / double(fs::file_size(jpeg))) * 100.0;
    EXPECT_NEAR(estimate.reduction, reduction, 1e-9) << output_format_text(format);
  }
  // A PNG of a JPEG photo is larger than its source: no reduction, never a negative one.
  EXPECT_EQ(estimate_of(state, jpeg, options_for(OutputFormat::Png)).reduction, 0.0);

  // AVIF estimates run at speed 8 at the slowest: speed 4 estimates what speed 8 writes;
  // speed 10 stays 10.
  ConversionOptions avif = options_for(OutputFormat::Avif);
  avif.speed = 4;
  const Estimate at_four = estimate_of(state, jpeg, avif);
  // From here the options hold speed 8, so the estimate made at speed 4 is compared with a real
  // conversion at 8.
  avif.speed = 8;
  EXPECT_EQ(at_four.size, converted_size(jpeg, dir / "out8.avif", avif));
  avif.speed = 10;
  EXPECT_EQ(estimate_of(state, jpeg, avif).size, converted_size(jpeg, dir / "out10.avif", avif));
  // The other formats have no speed to raise.
  ConversionOptions slow_webp = options_for(OutputFormat::Webp);
  slow_webp.speed = 0;
  EXPECT_EQ(estimate_of(state, jpeg, slow_webp).size, estimate_of(state, jpeg, options_for(OutputFormat::Webp)).size);
}

TEST(EstimateSize, ALargePictureIsEstimatedFromItsSample) {
  test::TempDir dir;
  const fs::path wide = test::copy_fixture("commands/photo-2000x300.png", dir / "wide.png");
  // The sample made by ImageMagick from the tiles at x = 290, 872, 1453 and y = 22.
  std::vector<std::string> argv = {"/usr/bin/convert-im6.q16"};
  // Builds the expected sample independently of the estimator. Each group in parentheses crops one
  // tile from the source, and +repage drops the offset that the crop would otherwise keep.
  for (const int x : {290, 872, 1453}) {
    argv.insert(argv.end(), {"(", wide.native(), "-crop", "256x256+" + std::to_string(x) + "+22", "+repage", ")"});
  }
  // +append sets the tiles side by side, 768 × 256 in all. The define leaves out ancillary PNG
  // chunks, so the sample carries no metadata of its own.
  argv.insert(argv.end(), {"+append", "-define", "png:exclude-chunk=all", (dir / "sample.png").native()});
  const test::ProcessResult made = test::run_process(argv);
  ASSERT_EQ(made.status, 0) << made.err;
  const auto sample = load_input_image(dir / "sample.png");
  ASSERT_TRUE(sample.ok());
  ASSERT_EQ(sample->decoded.picture.width(), 768u);
  ASSERT_EQ(sample->decoded.picture.height(), 256u);
  const auto encoded = encode_image(sample->decoded.picture, options_for(OutputFormat::Png), {}, false);
  ASSERT_TRUE(encoded.ok());
  // Scales by pixel count, 600,000 ÷ 196,608: a sample of 100,000 bytes would stand for 305,176.
  const double expected = std::round(2000.0 * 300.0 * double(encoded->bytes.size()) / (768.0 * 256.0));

  ConverterState state;
  const Estimate estimate = estimate_of(state, wide, options_for(OutputFormat::Png));
  // Exact equality holds only if the tile positions, the encoder options and the rounding all
  // agree with the estimator's.
  EXPECT_EQ(estimate.size, static_cast<std::uint64_t>(expected));
  // The reported width is that of the full output, not the 768 of the sample.
  EXPECT_EQ(estimate.width, 2000u);

  // Resizing comes first: 1000 × 150 is encoded whole.
  ConversionOptions half = options_for(OutputFormat::Png);
  half.resize = ResizeMode::percentage(50);
  const Estimate resized = estimate_of(state, wide, half);
  EXPECT_EQ(resized.width, 1000u);
  EXPECT_EQ(resized.height, 150u);
}

TEST(EstimateSize, ProfileAndDetailsAddTheirBytes) {
  test::TempDir dir;
  ConverterState state;
  // 20,000 bytes of EXIF and 5,000 of XMP, no profile.
  const fs::path details = test::copy_fixture("commands/details-600x400.jpg", dir / "details.jpg");
  const auto loaded = load_input_cached(state, details, false);
  ASSERT_TRUE(loaded.ok());
  // Confirms what the fixture contains, since the byte counts below rest on it.
  ASSERT_EQ((*loaded)->decoded.metadata.exif.value_or(ByteBlock{}).size(), 20000u);
  ASSERT_EQ((*loaded)->decoded.metadata.xmp.value_or(ByteBlock{}).size(), 5000u);
  ASSERT_FALSE((*loaded)->decoded.metadata.icc.has_value());
  for (const OutputFormat format : {OutputFormat::Webp, OutputFormat::Jpg}) {
    const std::uint64_t kept = estimate_of(state, details, options_for(format, false)).size;
    const std::uint64_t stripped = estimate_of(state, details, options_for(format, true)).size;
    // The picture's own bytes cancel out in the difference, leaving 20,000 + 5,000.
    EXPECT_EQ(kept - stripped, 25000u) << output_format_text(format);
  }

  // A wide-gamut profile is embedded under "keep" (even when stripping), converted away
  // under "srgb"; one the colour engine cannot apply stays embedded under "srgb".
  struct Case {
    const char* fixture;
    std::size_t profile;
  };
  for (const Case& c : {Case{"pipeline-meta.jpg", fs::file_size(test::fixture_path("pipeline-wide.icc"))},
                        Case{"pipeline-icc-notrc.jpg", fs::file_size(test::fixture_path("pipeline-wide-notrc.icc"))}}) {
    ConversionOptions keep = options_for(OutputFormat::Png);
    // Both option sets strip metadata, so the profile is the only extra whose bytes can differ
    // between them.
    ConversionOptions srgb = keep;
    srgb.colorProfile = ColorProfile::Srgb;
    const std::uint64_t with_profile = estimate_of(state, test::fixture_path(c.fixture), keep).size;
    const std::uint64_t converted = estimate_of(state, test::fixture_path(c.fixture), srgb).size;
    const bool applicable = std::string(c.fixture) == "pipeline-meta.jpg";
    // The picture's part has to be equal in both estimates for this to hold: the difference is the
    // whole profile when it is converted away and 0 when it stays embedded.
    EXPECT_EQ(with_profile - converted, applicable ? c.profile : 0u) << c.fixture;
  }
}

TEST(EstimateSize, FailuresReplyTheirTextsAndReserveNothing) {
  test::TempDir dir;
  ConverterState state;
  const fs::path photo = test::copy_fixture("photo.png", dir / "photo.png");

  ConversionOptions zero = options_for(OutputFormat::Png);
  zero.resize = ResizeMode::percentage(0);
  EXPECT_EQ(estimate_size(state, EstimateSizeArgs{photo.native(), zero}),
            CommandReply::error("Invalid resize percentage: 0 (must be at least 1)"));
  EXPECT_EQ(state.last_loaded_image(), nullptr);  // refused before anything was read

  EXPECT_EQ(estimate_size(state, EstimateSizeArgs{(dir / "missing.png").native(), options_for(OutputFormat::Png)}),
            CommandReply::error("Failed to read input file: No such file or directory (os error 2)"));
  EXPECT_EQ(new_preview_memory_gate().reserved(), 0u);

  ConversionOptions huge = options_for(OutputFormat::Png);
  // 1000 % of 2000 × 300 is 20000 × 3000, and 20000 exceeds the limit of 16384. Upscale prevention
  // is switched off so that the enlargement is really asked for.
  huge.resize = ResizeMode::percentage(1000);
  huge.preventUpscale = false;
  EXPECT_EQ(estimate_size(state, EstimateSizeArgs{test::fixture_path("commands/photo-2000x300.png").native(), huge}),
            CommandReply::error("The requested size would produce a 20000\u00d73000 image; the largest supported output is 16384 pixels per side"));
  // This refusal comes after the picture was loaded, unlike the one for zero percent, and must
  // still leave nothing reserved.
  EXPECT_EQ(new_preview_memory_gate().reserved(), 0u);
  // The picture stays in the last-picture slot for the next command.
  ASSERT_NE(state.last_loaded_image(), nullptr);
}

}  // namespace
}  // namespace korvane
