/*
 * Checks how a batch request and its file name pattern become output paths. prepare_name_template
 * turns the request into a NameTemplate, and plan_batch_output_path then gives the path or the
 * error for one input index. The reader of picture sizes can be passed in, so most tests work with
 * paths that do not exist. The final test covers the lower-cased keys that name a path relative to
 * a base folder.
 */
#include "converter/output/name_template.h"

#include <time.h>

#include <gtest/gtest.h>

#include "converter/paths/relative_path_key.h"
#include "output_test_util.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The fixed options show up in the expected names: the format gives the .webp ending and the
// {format} text, and the quality gives 82.
BatchConversionRequest request_with(std::vector<std::string> inputs, std::optional<std::string> pattern,
                                    std::optional<std::string> output_dir = std::string("/out")) {
  BatchConversionRequest r;
  r.inputPaths = std::move(inputs);
  r.filenamePattern = std::move(pattern);
  r.outputDir = std::move(output_dir);
  r.options.format = OutputFormat::Webp;
  r.options.quality = 82;
  return r;
}

// The lambda copies the pointer, not the counter, so the int behind calls must outlive the reader.
PictureSizeReader fixed_size(std::uint32_t w, std::uint32_t h, int* calls = nullptr) {
  return [=](const fs::path&) -> Result<std::pair<std::uint32_t, std::uint32_t>> {
    if (calls != nullptr) ++*calls;
    return std::make_pair(w, h);
  };
}

// Folds a path or an error into one string, so a single comparison covers both and a failed check
// prints the error text.
std::string planned(const NameTemplate& t, std::size_t i) {
  auto path = plan_batch_output_path(t, i);
  return path.ok() ? path->string() : "error=" + error_user_text(path.error());
}

TEST(NameTemplate, IndexIsPaddedToTheInputCount) {
  std::vector<std::string> twelve, nine;
  for (int i = 1; i <= 12; ++i) twelve.push_back("/in/p" + std::to_string(i) + ".png");
  for (int i = 1; i <= 9; ++i) nine.push_back("/in/p" + std::to_string(i) + ".png");
  const auto r12 = request_with(twelve, "{index}-{name}");
  const auto t12 = prepare_name_template(r12, {});
  // The position i counts from 0 but {index} counts from 1. Twelve inputs need two digits, so the
  // first is 01; nine inputs need one.
  EXPECT_EQ(planned(t12, 0), "/out/01-p1.webp");
  EXPECT_EQ(planned(t12, 11), "/out/12-p12.webp");
  const auto r9 = request_with(nine, "{index}-{name}");
  EXPECT_EQ(planned(prepare_name_template(r9, {}), 0), "/out/1-p1.webp");
}

TEST(NameTemplate, DimensionsComeFromTheTargetSize) {
  int reads = 0;
  auto r = request_with({"/in/photo.jpg"}, "{name}_{width}x{height}");
  EXPECT_EQ(planned(prepare_name_template(r, fixed_size(4000, 3000, &reads)), 0), "/out/photo_4000x3000.webp");
  EXPECT_EQ(reads, 1);

  // Half of 4000x3000 is 2000x1500, so the tokens give the size of the output, not of the input.
  r.options.resize = ResizeMode::percentage(50);
  EXPECT_EQ(planned(prepare_name_template(r, fixed_size(4000, 3000)), 0), "/out/photo_2000x1500.webp");
  // Cover: the scaled size before the centre crop.
  r.options.resize = ResizeMode::cover(100, 100);
  // To cover 100x100 the picture shrinks until its shorter side is 100: 3000 / 30 = 100 and 4000 /
  // 30 = 133.3, which gives 133x100.
  r.options.preventUpscale = false;
  EXPECT_EQ(planned(prepare_name_template(r, fixed_size(4000, 3000)), 0), "/out/photo_133x100.webp");

  // Without the dimension tokens no picture is read.
  auto plain = request_with({"/in/photo.jpg"}, "{name}-{format}-{quality}");
  EXPECT_EQ(planned(prepare_name_template(plain, fixed_size(1, 1, &reads)), 0), "/out/photo-webp-82.webp");
  // The same counter went into the reader above and still stands at 1, so that plan made no read.
  EXPECT_EQ(reads, 1);
}

TEST(NameTemplate, DimensionsOfARealPictureFile) {
  // photo.jpg is 64×48 (made by the fixture script).
  auto r = request_with({test::fixture_path("photo.jpg").string(), "/no/such/korvane/file.png"}, "{name}_{width}x{height}");
  // With no reader passed, the sizes come from the files themselves. The missing second file fails
  // under its own index and leaves the first one's path intact.
  const NameTemplate t = prepare_name_template(r);
  EXPECT_EQ(planned(t, 0), "/out/photo_64x48.webp");
  EXPECT_TRUE(planned(t, 1).starts_with("error=")) << planned(t, 1);
}

TEST(NameTemplate, ReadAndSizeErrorsBelongToTheirInput) {
  auto r = request_with({"/in/a.jpg"}, "{width}");
  const PictureSizeReader failing = [](const fs::path&) -> Result<std::pair<std::uint32_t, std::uint32_t>> {
    return error_from_format_args(std::string("Failed to read input file"));
  };
  EXPECT_EQ(planned(prepare_name_template(r, failing), 0), "error=Failed to read input file");
  // 1000 percent of 4000x3000 asks for 40000x30000, which is refused. preventUpscale is off so
  // that the enlargement itself is put to the test.
  r.options.resize = ResizeMode::percentage(1000);
  r.options.preventUpscale = false;
  const std::string too_big = planned(prepare_name_template(r, fixed_size(4000, 3000)), 0);
  EXPECT_TRUE(too_big.starts_with("error=")) << too_big;
}

TEST(NameTemplate, PatternFallbacks) {
  // A missing or blank pattern, or one of dots alone, falls back to the input's stem. In "{{name}"
  // the first brace is plain text and the rest is still a token. The slash and the colon become
  // underscores, so a pattern cannot add folders.
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {std::nullopt, "/out/photo.webp"},   {std::string("   "), "/out/photo.webp"},
      {std::string("..."), "/out/photo.webp"}, {std::string(" {name} "), "/out/photo.webp"},
      {std::string("{{name}"), "/out/{photo.webp"}, {std::string("x/y:{name}"), "/out/x_y_photo.webp"},
  };
  for (const auto& [pattern, expected] : cases) {
    const auto r = request_with({"/in/photo.png"}, pattern);
    EXPECT_EQ(planned(prepare_name_template(r, {}), 0), expected) << pattern.value_or("(none)");
  }
  const auto nameless = request_with({"/in/.png"}, std::string("..."));
  EXPECT_EQ(planned(prepare_name_template(nameless, {}), 0), "/out/.png.webp");
  // The pattern gives nothing, and a name made of dots gives no usable stem either, so the fixed
  // name "output" is the last resort.
  const auto empty_stem = request_with({"/in/..."}, std::string("..."));
  EXPECT_EQ(planned(prepare_name_template(empty_stem, {}), 0), "/out/output.webp");
}

TEST(NameTemplate, DateIsTodaysLocalDate) {
  const auto r = request_with({"/in/a.png"}, "{date}");
  const NameTemplate t = prepare_name_template(r, {});
  const time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  char expected[16];
  ::strftime(expected, sizeof expected, "%Y-%m-%d", &local);
  EXPECT_EQ(t.date, expected);
  EXPECT_EQ(planned(t, 0), std::string("/out/") + expected + ".webp");
}

TEST(NameTemplate, OutputBesideTheInputWithoutAnOutputDir) {
  // An output folder of spaces counts as none. Each result then goes beside its input, which needs
  // an absolute input path, so the relative one gets an error.
  const auto r = request_with({"/photos/IMG 1.HEIC", "relative.png"}, std::nullopt, std::string("  "));
  const NameTemplate t = prepare_name_template(r, {});
  EXPECT_EQ(batch_output_dir(r), std::nullopt);
  EXPECT_EQ(planned(t, 0), "/photos/IMG 1.webp");
  EXPECT_EQ(planned(t, 1), "error=Input path must be absolute: relative.png");
}

TEST(NameTemplate, PreservedStructure) {
  auto r = request_with({"/in/a/B/x.png", "/elsewhere/y.png"}, std::nullopt);
  r.preserveStructure = true;
  // The base differs from the input's folder in letter case and still matches, while the kept
  // subfolder B retains its spelling. An input outside the base lands directly in the output
  // folder.
  r.baseDir = "/in/A";
  const NameTemplate t = prepare_name_template(r, {});
  EXPECT_EQ(planned(t, 0), "/out/B/x.webp");
  EXPECT_EQ(planned(t, 1), "/out/y.webp");
}

TEST(RelativePathKey, UnderTheBaseOrTheWholeNormalisedPath) {
  // The base must end at a folder boundary, so "/wa.jpg" is not under "/w" and keeps its whole
  // path. A backslash counts as a separator, and the base itself gives an empty key.
  const std::pair<const char*, const char*> cases[] = {
      {"/w/Sub/IMG.JPG", "sub/img.jpg"},
      {"/w", ""},
      {"/w/./a//b.jpg", "a/b.jpg"},
      {"/w/a\\B.jpg", "a/b.jpg"},
      {"/w/\xFF.jpg", "\xEF\xBF\xBD.jpg"},
      {"/other-korvane-test/x.jpg", "/other-korvane-test/x.jpg"},
      {"/wa.jpg", "/wa.jpg"},
      {"/W/a.jpg", "/w/a.jpg"},  // the prefix test is exact
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(relative_path_key("/w", path), expected) << path;
}

}  // namespace
}  // namespace korvane
