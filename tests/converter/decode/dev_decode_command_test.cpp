/*
 * Runs the dev tool's decode command as a separate process on fixture files and checks what a
 * caller sees: the exit status, the printed line and the PAM file written on request. The expected
 * text is spelled out in full or in part, so a change to the output format shows up here.
 */
#include <gtest/gtest.h>

#include "decode_test_support.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::decoding::decode_fixture;
using test::run_process;

TEST(DevDecode, PrintsOneLineOfJson) {
  const auto r = run_process({test::dev_tool_path().string(), "decode", decode_fixture("meta.jpg").string()});
  EXPECT_EQ(r.status, 0);
  // The whole output is compared, so field order, spacing and the final newline all matter.
  EXPECT_EQ(r.out,
            "{\"format\":\"jpg\",\"width\":48,\"height\":32,\"pixelKind\":\"Rgb8\",\"sourceBitDepth\":8,"
            "\"multiFrame\":false,\"iccBytes\":364,\"exifBytes\":110,\"xmpBytes\":183,\"iptcBytes\":40}\n");
}

TEST(DevDecode, OrientedSizeAndAnimation) {
  const auto r = run_process({test::dev_tool_path().string(), "decode", decode_fixture("orient6.png").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\"width\":32,\"height\":48,\"pixelKind\":\"Rgba16\",\"sourceBitDepth\":16,\"multiFrame\":false"),
            std::string::npos)
      << r.out;
  const auto a = run_process({test::dev_tool_path().string(), "decode", decode_fixture("animated.gif").string()});
  EXPECT_NE(a.out.find("\"multiFrame\":true"), std::string::npos) << a.out;
}

TEST(DevDecode, ErrorLineAndStatus) {
  const auto r = run_process({test::dev_tool_path().string(), "decode", decode_fixture("notes.txt").string()});
  EXPECT_EQ(r.status, 1);
  // The error line is expected in r.out, where the JSON would otherwise be.
  EXPECT_EQ(r.out, "error: Unsupported input format: txt\n");
}

TEST(DevDecode, PamKeepsDepthAndAlpha) {
  test::TempDir dir;
  struct Case {
    const char* file;
    const char* header;
  };
  for (const Case& c : {Case{"rgba16.png", "P7\nWIDTH 48\nHEIGHT 32\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n"},
                        Case{"grey8.png", "P7\nWIDTH 48\nHEIGHT 32\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n"},
                        Case{"greya8.png", "P7\nWIDTH 48\nHEIGHT 32\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"},
                        Case{"float.tif", "P7\nWIDTH 48\nHEIGHT 32\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n"}}) {
    const auto out = dir / "out.pam";
    const auto r = run_process({test::dev_tool_path().string(), "decode", decode_fixture(c.file).string(), "--pam", out.string()});
    // Each case writes to the same out.pam, so a failed run has to stop the test before a file
    // left by the previous case is read.
    ASSERT_EQ(r.status, 0) << c.file << r.err;
    const std::string pam = test::read_file_text(out);
    // Only the header's length is compared, as binary samples follow it.
    EXPECT_EQ(pam.substr(0, std::string(c.header).size()), c.header) << c.file;
  }
  // The written pixels are the decoded ones.
  const auto out = dir / "rgb16.pam";
  run_process({test::dev_tool_path().string(), "decode", decode_fixture("rgb16.png").string(), "--pam", out.string()});
  // A threshold of 999 asks for equality: in a 48 by 32 picture, one sample off by 1/65535 would
  // already drop the result to about 134 dB.
  EXPECT_GE(test::decoding::psnr(test::decoding::read_pam(out), test::decoding::read_pam(decode_fixture("rgb16.png.ref.pam"))), 999.0);
}

}  // namespace
}  // namespace korvane
