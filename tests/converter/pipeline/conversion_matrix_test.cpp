// Every input format converted to every output format, checked with the reference tools.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "converter/pipeline/convert_to_path.h"
#include "pipeline_test_util.h"
#include "reference_tools.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDamaged =
    "The original file looks damaged (it ends before the picture does), so part of the result may be grey or missing";
constexpr const char* kAnimated = "Animated image: only the first frame was converted";

// One row of the table: a fixture and the facts about it from which the expectations for all four
// outputs are worked out.
struct Input {
  // Also becomes the last part of the test's name, so it must be unique and made of letters,
  // digits and underscores only.
  const char* name;
  const char* fixture;
  // The JPEG with orientation 6 is listed as 48 by 64 because its stored picture, 64 by 48, is
  // turned by a quarter.
  std::uint32_t width, height;  // shown upright
  // Anything above 8 is expected as 10 bits in AVIF and 16 in PNG, and as 8 with a warning in WebP
  // and JPG.
  int sourceBits;               // bits per channel of the source
  bool alpha;                   // has transparent pixels
  bool grey;
  bool metadata;  // EXIF (orientation 6), wide-gamut ICC, XMP and IPTC
  std::vector<std::string> firstWarnings;
};

// The order matters: the test below picks outputs by index, with 0 for AVIF, 1 for WebP, 2 for PNG
// and 3 for JPG.
const std::array<OutputFormat, 4> kFormats = {OutputFormat::Avif, OutputFormat::Webp, OutputFormat::Png,
                                              OutputFormat::Jpg};

// The lists are compared in order: warnings about the input first, then transparency, then depth.
// The 16-bit PNG with alpha gives both of the latter for JPG, only the depth warning for WebP, and
// none for AVIF or PNG.
std::vector<std::string> expected_warnings(const Input& in, OutputFormat format) {
  std::vector<std::string> warnings = in.firstWarnings;
  if (format == OutputFormat::Jpg && in.alpha) {
    warnings.emplace_back("Transparent areas were filled with white (JPG has no transparency)");
  }
  if ((format == OutputFormat::Webp || format == OutputFormat::Jpg) && in.sourceBits > 8) {
    warnings.push_back("The source has " + std::to_string(in.sourceBits) +
                       "-bit colour; the output was saved with 8 bits per channel");
  }
  return warnings;
}

// Builds the colour type in the words that pngcheck uses, such as "grayscale+alpha".
std::string png_type(const Input& in) {
  return std::string(in.grey ? "grayscale" : "RGB") + (in.alpha ? "+alpha" : "");
}

class ConversionMatrix : public testing::TestWithParam<Input> {};

// Converts one input to the four formats at once, then compares the converter's own report, the
// format tools and exiftool with the same table row. A wrong result is thus noticed even if the
// converter describes it as correct.
TEST_P(ConversionMatrix, EveryOutputFormatCarriesWhatItCan) {
  const Input& in = GetParam();
  test::TempDir dir;
  const fs::path input = test::copy_fixture(in.fixture, dir / "in");
  // Kept to show after the conversions that the input was only read.
  const ByteBlock input_before = test::read_file_bytes(input);

  // Each thread writes to its own element, so no lock is needed; the elements are read only after
  // all threads have been joined.
  std::array<PathOutcome, 4> outcomes;
  std::array<fs::path, 4> outputs;
  {
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
      // The test does not create the "out" folder, so the conversions have to make it themselves,
      // possibly at the same moment.
      outputs[i] = dir / "out" / (std::string("picture.") + output_format_text(kFormats[i]));
      // The index is captured by value because the loop goes on changing it while the thread runs.
      // What is captured by reference outlives the threads, which are joined in this block.
      threads.emplace_back([&, i] {
        ConversionOptions options;
        options.format = kFormats[i];
        options.speed = 10;
        outcomes[i] = convert_to_path(input, outputs[i], options, OnConflict::Rename, [] { return false; });
      });
    }
    for (auto& thread : threads) thread.join();
  }
  for (std::size_t i = 0; i < kFormats.size(); ++i) {
    const OutputFormat format = kFormats[i];
    SCOPED_TRACE(output_format_text(format));
    const auto* done = std::get_if<PathConverted>(&outcomes[i]);
    ASSERT_NE(done, nullptr) << error_user_text(std::get<PathFailed>(outcomes[i]).error);
    // The names are free, so even under Rename each file must get exactly the name asked for,
    // without a number.
    EXPECT_EQ(done->finalPath, outputs[i]);
    EXPECT_EQ(done->result.width, in.width);
    EXPECT_EQ(done->result.height, in.height);
    EXPECT_EQ(done->result.originalSize, input_before.size());
    EXPECT_EQ(done->result.newSize, fs::file_size(outputs[i]));
    EXPECT_EQ(done->result.warnings, expected_warnings(in, format));
  }
  EXPECT_EQ(test::read_file_bytes(input), input_before);
  // The whole listing is compared, so a temporary file left in the folder would fail the test too.
  EXPECT_EQ(test::tree_names(dir / "out"),
            (std::vector<std::string>{"picture.avif", "picture.jpg", "picture.png", "picture.webp"}));

  // The format tools, side by side.
  test::AvifFacts avif;
  test::WebpFacts webp;
  test::PngFacts png;
  test::JpegFacts jpeg;
  {
    std::vector<std::thread> tools;
    // Each tool fills a variable of its own, which makes running them in parallel as safe as the
    // conversions above.
    tools.emplace_back([&] { avif = test::avifdec_info(outputs[0]); });
    tools.emplace_back([&] { webp = test::webpinfo(outputs[1]); });
    tools.emplace_back([&] { png = test::pngcheck(outputs[2]); });
    tools.emplace_back([&] { jpeg = test::identify_jpeg(outputs[3]); });
    for (auto& tool : tools) tool.join();
  }
  const std::string size = std::to_string(in.width) + "x" + std::to_string(in.height);

  EXPECT_EQ(avif.resolution, size);
  // AVIF has no 16-bit form, so the 16-bit sources are expected at 10 bits, like the 10-bit one.
  EXPECT_EQ(avif.bitDepth, in.sourceBits > 8 ? 10 : 8);
  EXPECT_EQ(avif.alpha, in.alpha ? "Not premultiplied" : "Absent");
  EXPECT_EQ(avif.icc, in.metadata);
  EXPECT_EQ(avif.exif, in.metadata);
  EXPECT_EQ(avif.xmp, in.metadata);

  EXPECT_TRUE(webp.ok);
  EXPECT_EQ(webp.width, in.width);
  EXPECT_EQ(webp.height, in.height);
  EXPECT_EQ(webp.alpha, in.alpha);
  EXPECT_EQ(webp.icc, in.metadata);
  EXPECT_EQ(webp.exif, in.metadata);
  EXPECT_EQ(webp.xmp, in.metadata);

  EXPECT_TRUE(png.ok);
  EXPECT_EQ(png.width, in.width);
  EXPECT_EQ(png.height, in.height);
  EXPECT_EQ(png.type, png_type(in));
  // Worked through: 16-bit colour with alpha gives 4 channels of 16, 64 bits; grey with alpha at 8
  // bits gives 16; the 10-bit AVIF is stored in 16-bit samples, 3 times 16, 48.
  const int channels = (in.grey ? 1 : 3) + (in.alpha ? 1 : 0);
  EXPECT_EQ(png.bitsPerPixel, channels * (in.sourceBits > 8 ? 16 : 8));
  const auto has_chunk = [&](const char* name) {
    return std::find(png.chunks.begin(), png.chunks.end(), name) != png.chunks.end();
  };
  // PNG keeps the colour profile in iCCP, EXIF in eXIf and XMP in iTXt. Each must also be absent
  // when the source carried none.
  EXPECT_EQ(has_chunk("iCCP"), in.metadata);
  EXPECT_EQ(has_chunk("eXIf"), in.metadata);
  EXPECT_EQ(has_chunk("iTXt"), in.metadata);

  EXPECT_EQ(jpeg.width, in.width);
  EXPECT_EQ(jpeg.height, in.height);
  // A grey source with alpha is still grey after the white fill, so the JPG must not turn into a
  // colour file.
  EXPECT_EQ(jpeg.colorspace, in.grey ? "Gray" : "sRGB");
  EXPECT_EQ(jpeg.depth, 8);

  // The carried metadata, upright, as exiftool reads them back.
  const auto tags = test::exiftool_tags({outputs.begin(), outputs.end()});
  for (std::size_t i = 0; i < kFormats.size(); ++i) {
    SCOPED_TRACE(output_format_text(kFormats[i]));
    const json::Value& file = tags.at(outputs[i].native());
    const auto tag = [&](const char* name) { return test::tag_text(file, name); };
    if (in.metadata) {
      // The source says 6, but the pixels have already been turned. Unless both the EXIF and the
      // XMP copy say 1, a viewer would turn the picture a second time.
      EXPECT_EQ(tag("IFD0:Orientation"), "1");
      EXPECT_EQ(tag("XMP-tiff:Orientation"), "1");
      EXPECT_EQ(tag("IFD0:Make"), "Korvane Test Camera");
      EXPECT_EQ(tag("XMP-dc:Title"), "Pipeline test");
      EXPECT_EQ(tag("ICC_Profile:ProfileDescription"), "Korvane wide gamut test");
      // The caption is expected in the JPG only; for the other three formats its absence is the
      // correct result.
      EXPECT_EQ(tag("IPTC:Caption-Abstract"),
                kFormats[i] == OutputFormat::Jpg ? std::optional<std::string>("A plasma") : std::nullopt);
    } else {
      EXPECT_EQ(tag("IFD0:Orientation"), std::nullopt);
      EXPECT_EQ(tag("IFD0:Make"), std::nullopt);
      EXPECT_EQ(tag("ICC_Profile:ProfileDescription"), std::nullopt);
    }
  }
}

// Each row runs as a test of its own, so a new input needs only a fixture and a row here. The last
// column lists warnings caused by the input itself, which are expected for every output format.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ConversionMatrix,
    testing::Values(Input{"JpegWithMetadata", "pipeline-meta.jpg", 48, 64, 8, false, false, true, {}},
                    Input{"Png16Alpha", "pipeline-rgba16.png", 40, 30, 16, true, false, false, {}},
                    Input{"Png8Alpha", "pipeline-rgba8.png", 40, 30, 8, true, false, false, {}},
                    Input{"GreyAlpha", "pipeline-grey-alpha.png", 40, 30, 8, true, true, false, {}},
                    Input{"AnimatedGif", "pipeline-anim.gif", 32, 24, 8, false, false, false, {kAnimated}},
                    Input{"WebP", "pipeline-photo.webp", 40, 30, 8, false, false, false, {}},
                    Input{"Heic", "pipeline-photo.heic", 40, 30, 8, false, false, false, {}},
                    Input{"Avif10", "pipeline-ten.avif", 40, 30, 10, false, false, false, {}},
                    Input{"Tiff16", "pipeline-deep.tif", 40, 30, 16, false, false, false, {}},
                    Input{"Bmp", "pipeline-photo.bmp", 40, 30, 8, false, false, false, {}},
                    Input{"Ico", "pipeline-icon.ico", 32, 32, 8, false, false, false, {}},
                    Input{"TruncatedJpeg", "pipeline-truncated.jpg", 64, 48, 8, false, false, false, {kDamaged}}),
    [](const testing::TestParamInfo<Input>& info) { return info.param.name; });

// Options that change what reaches the file, checked the same way.
TEST(ConversionOptionsOnDisk, StrippedMetadataKeepOnlyTheWideProfile) {
  test::TempDir dir;
  const fs::path input = test::copy_fixture("pipeline-meta.jpg", dir / "in");
  std::vector<fs::path> outputs;
  for (OutputFormat format : kFormats) {
    ConversionOptions options;
    options.format = format;
    options.speed = 10;
    // The fixture is the JPEG that carries EXIF, XMP, IPTC and a wide-gamut profile, so everything
    // that could be removed is there to begin with.
    options.stripMetadata = true;
    const fs::path output = dir / (std::string("stripped.") + output_format_text(format));
    const PathOutcome outcome = convert_to_path(input, output, options, OnConflict::Rename, {});
    ASSERT_TRUE(std::holds_alternative<PathConverted>(outcome)) << error_user_text(std::get<PathFailed>(outcome).error);
    // Metadata removed at the caller's request is no loss to report, so the list stays empty.
    EXPECT_TRUE(std::get<PathConverted>(outcome).result.warnings.empty());
    outputs.push_back(output);
  }
  const auto tags = test::exiftool_tags(outputs);
  for (const fs::path& output : outputs) {
    SCOPED_TRACE(output.native());
    const json::Value& file = tags.at(output.native());
    EXPECT_EQ(test::tag_text(file, "IFD0:Make"), std::nullopt);
    EXPECT_EQ(test::tag_text(file, "XMP-dc:Title"), std::nullopt);
    EXPECT_EQ(test::tag_text(file, "IPTC:Caption-Abstract"), std::nullopt);
    // A profile that is not sRGB-equivalent describes the pixels: it stays.
    EXPECT_EQ(test::tag_text(file, "ICC_Profile:ProfileDescription"), "Korvane wide gamut test");
  }
}

// Auto follows the source: 8 bits stay 8 and 16 become 10. An explicit choice wins in both
// directions, and lowering 16 bits to 8 on request gives no warning.
TEST(ConversionOptionsOnDisk, AvifBitDepthChoices) {
  struct Case {
    const char* fixture;
    BitDepth depth;
    int bits;
    std::vector<std::string> warnings;
  };
  test::TempDir dir;
  int n = 0;
  for (const Case& c : {Case{"pipeline-photo.bmp", BitDepth::Ten, 10, {}},
                        Case{"pipeline-photo.bmp", BitDepth::Auto, 8, {}},
                        Case{"pipeline-rgba16.png", BitDepth::Auto, 10, {}},
                        Case{"pipeline-rgba16.png", BitDepth::Eight, 8, {}}}) {
    // The format is not set here, so the test relies on AVIF being the default.
    ConversionOptions options;
    options.speed = 10;
    options.bitDepth = c.depth;
    // The counter gives each case its own file. With a repeated name, Rename would move the new
    // output to another name and the tool would read the earlier file.
    const fs::path output = dir / ("depth-" + std::to_string(n++) + ".avif");
    const PathOutcome outcome = convert_to_path(test::fixture_path(c.fixture), output, options, OnConflict::Rename, {});
    ASSERT_TRUE(std::holds_alternative<PathConverted>(outcome)) << error_user_text(std::get<PathFailed>(outcome).error);
    EXPECT_EQ(std::get<PathConverted>(outcome).result.warnings, c.warnings);
    EXPECT_EQ(test::avifdec_info(output).bitDepth, c.bits) << c.fixture;
  }
}

// A profile the PNG writer refuses: the pixels are converted to sRGB and the EXIF colour
// space says so; a profile that cannot be applied keeps the first encoding with a warning.
TEST(ConversionOptionsOnDisk, RefusedProfileBecomesSrgb) {
  test::TempDir dir;
  ConversionOptions options;
  // PNG is the format under test because its writer is the one that refuses these two profiles.
  options.format = OutputFormat::Png;
  const fs::path converted = dir / "converted.png";
  const fs::path kept = dir / "kept.png";
  const PathOutcome first =
      convert_to_path(test::fixture_path("pipeline-icc-badintent.jpg"), converted, options, OnConflict::Rename, {});
  const PathOutcome second =
      convert_to_path(test::fixture_path("pipeline-icc-notrc.jpg"), kept, options, OnConflict::Rename, {});
  ASSERT_TRUE(std::holds_alternative<PathConverted>(first));
  ASSERT_TRUE(std::holds_alternative<PathConverted>(second));
  // The pixels were converted to sRGB, so the colours are still right and there is nothing to warn
  // about; the second file keeps its unconverted pixels and has to say so.
  EXPECT_TRUE(std::get<PathConverted>(first).result.warnings.empty());
  EXPECT_EQ(std::get<PathConverted>(second).result.warnings,
            std::vector<std::string>{
                "The colour profile could not be embedded in this PNG file; colours may look slightly different"});

  const auto tags = test::exiftool_tags({converted, kept});
  // In EXIF, 1 stands for sRGB and 65535 for uncalibrated. The converted file may claim sRGB; the
  // kept one must not, as its pixels were never converted.
  EXPECT_EQ(test::tag_text(tags.at(converted.native()), "ExifIFD:ColorSpace"), "1");
  EXPECT_EQ(test::tag_text(tags.at(converted.native()), "IFD0:Make"), "Korvane Test Camera");
  EXPECT_EQ(test::tag_text(tags.at(kept.native()), "ExifIFD:ColorSpace"), "65535");
  for (const fs::path& file : {converted, kept}) {
    const test::PngFacts png = test::pngcheck(file);
    EXPECT_TRUE(png.ok);
    // Neither file may contain the refused profile, while the EXIF block must be there exactly
    // once, also in the file that was encoded again.
    EXPECT_EQ(std::count(png.chunks.begin(), png.chunks.end(), "iCCP"), 0);
    EXPECT_EQ(std::count(png.chunks.begin(), png.chunks.end(), "eXIf"), 1);
  }
}

}  // namespace
}  // namespace korvane
