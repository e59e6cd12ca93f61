// The korvane-dev resize and colour subcommands on files made by other tools.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/lcms_profile_bytes.h"
#include "support/test_support.h"

namespace korvane {
namespace {

// A PAM picture split in two: header lines by their first word, such as WIDTH to "17", and the raw
// sample bytes that follow the header.
struct Pam {
  std::map<std::string, std::string> header;
  std::vector<std::uint8_t> data;
};

// Finds the end of the header in a string copy of the file, whose positions match those in the
// byte vector. A file without that mark gives an empty result, and the tests' header.at calls then
// throw instead of comparing made-up values.
Pam read_pam(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = test::read_file_bytes(path);
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t end = text.find("ENDHDR\n");
  Pam pam;
  if (end == std::string::npos) return pam;
  std::istringstream lines(text.substr(0, end));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    // The first line, P7, has no blank and is skipped. A key that occurs twice keeps its last
    // value.
    if (space != std::string::npos) pam.header[line.substr(0, space)] = line.substr(space + 1);
  }
  // 7 is the length of "ENDHDR" and its newline. The sample bytes start right behind it and may
  // hold any value, so they are not read as lines.
  pam.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(end + 7), bytes.end());
  return pam;
}

TEST(DevResize, WritesThePictureInItsOwnDepth) {
  test::TempDir dir;
  struct Case {
    const char* input;
    const char* size;
    const char* algorithm;
    const char* maxval;
    // Width times height times channels times bytes for each sample. The deep PNG gives 17 * 9 * 3
    // * 2 = 918, where the last 2 stands for 16-bit samples. This also shows that alpha.png keeps
    // its fourth channel.
    std::size_t bytes;
  };
  // The sizes do not follow the shape of the inputs: 3x100 must come out as exactly that, with no
  // fitting to the aspect ratio.
  for (const Case& c : {Case{"pixels-deep.png", "17x9", "lanczos", "65535", 17 * 9 * 3 * 2},
                        Case{"photo.jpg", "16x12", "bicubic", "255", 16 * 12 * 3},
                        Case{"alpha.png", "50x7", "bilinear", "255", 50 * 7 * 4},
                        Case{"photo.jpg", "3x100", "nearest", "255", 3 * 100 * 3}}) {
    const auto out = dir / "out.pam";
    const auto r = test::run_process(
        {test::dev_tool_path().string(), "resize", test::fixture_path(c.input).string(), c.size, c.algorithm, out.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const Pam pam = read_pam(out);
    const std::string size = c.size;
    // "17x9" is split at the x, and both halves are compared as text with the header.
    EXPECT_EQ(pam.header.at("WIDTH"), size.substr(0, size.find('x')));
    EXPECT_EQ(pam.header.at("HEIGHT"), size.substr(size.find('x') + 1));
    EXPECT_EQ(pam.header.at("MAXVAL"), c.maxval);
    EXPECT_EQ(pam.data.size(), c.bytes) << c.input;
  }
}

TEST(DevResize, RefusalsAndBadArguments) {
  test::TempDir dir;
  const auto tool = test::dev_tool_path().string();
  const auto photo = test::fixture_path("photo.jpg").string();
  const auto empty = test::run_process({tool, "resize", photo, "0x9", "lanczos", (dir / "a.pam").string()});
  // Exit status 1 means that the arguments were understood but the resize was refused. Status 2,
  // below, means that the command line itself was wrong.
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, "error: Cannot resize to an empty (0\u00d79) image\n");
  // In turn: a size without an x, an unknown algorithm, a negative height and a missing output
  // path. The first entry names its type because the braced list could not be deduced otherwise.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{photo, "10", "lanczos", "x.pam"},
                                              {photo, "10x10", "box", "x.pam"},
                                              {photo, "10x-1", "nearest", "x.pam"},
                                              {photo, "10x10", "nearest"}}) {
    std::vector<std::string> argv = {tool, "resize"};
    argv.insert(argv.end(), bad.begin(), bad.end());
    EXPECT_EQ(test::run_process(argv).status, 2);
  }
}

// The wide-gamut PNG converted by us and by ImageMagick (its own colour pipeline) to an sRGB
// profile made by the colour engine: the same colours within two levels.
TEST(DevColour, ConvertsLikeImageMagick) {
  test::TempDir dir;
  const auto ours = dir / "ours.pam";
  const auto r = test::run_process(
      {test::dev_tool_path().string(), "colour", test::fixture_path("pixels-wide.png").string(), ours.string()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "{\"profile\":\"rgb\",\"srgbEquivalent\":false,\"convertedToSrgb\":true,\"pixelKind\":\"Rgb8\","
            "\"embedProfile\":false,\"warning\":null}\n");

  // ImageMagick takes the target profile from a file, so it is written out first.
  test::write_file_bytes(dir / "srgb.icc", test::profile_bytes(cmsCreate_sRGBProfile()));
  const auto theirs = dir / "theirs.pam";
  const auto im = test::run_process({"/usr/bin/convert-im6.q16", test::fixture_path("pixels-wide.png").string(),
                                     "-profile", (dir / "srgb.icc").string(), "-depth", "8", "PAM:" + theirs.string()});
  ASSERT_EQ(im.status, 0) << im.err;

  const Pam a = read_pam(ours);
  const Pam b = read_pam(theirs);
  // Both pictures are walked with one index below, so their sizes must match before the loop
  // starts.
  ASSERT_EQ(a.data.size(), b.data.size());
  int worst = 0, changed = 0;
  // The same picture with its profile removed and its numbers not converted. It is the baseline
  // that shows whether the conversion changed anything.
  const Pam original = [&] {
    const auto plain = dir / "plain.pam";
    test::run_process({"/usr/bin/convert-im6.q16", test::fixture_path("pixels-wide.png").string(), "+profile", "*",
                       "-depth", "8", "PAM:" + plain.string()});
    return read_pam(plain);
  }();
  for (std::size_t i = 0; i < a.data.size(); ++i) {
    // The bytes are widened to int first, so a difference such as 10 - 12 gives -2 and then 2.
    worst = std::max(worst, std::abs(int{a.data[i]} - int{b.data[i]}));
    changed += a.data[i] != original.data[i];
  }
  EXPECT_LE(worst, 2);
  // Without this check, two tools that both left the picture alone would agree perfectly and pass.
  // More than a quarter of the samples must differ from the baseline.
  EXPECT_GT(changed, static_cast<int>(a.data.size() / 4));  // the conversion really moved the colours
}

TEST(DevColour, PictureWithoutProfileIsLeftAlone) {
  test::TempDir dir;
  const auto r = test::run_process(
      {test::dev_tool_path().string(), "colour", test::fixture_path("alpha.png").string(), (dir / "o.pam").string()});
  ASSERT_EQ(r.status, 0);
  // The whole line is compared, so the order of the keys and the final newline count too. The kind
  // Rgba8 shows that the alpha channel is still there.
  EXPECT_EQ(r.out,
            "{\"profile\":\"none\",\"srgbEquivalent\":false,\"convertedToSrgb\":false,\"pixelKind\":\"Rgba8\","
            "\"embedProfile\":false,\"warning\":null}\n");
}

}  // namespace
}  // namespace korvane
