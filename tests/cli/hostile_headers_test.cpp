// Files whose headers declare the largest pictures each format allows, or chunks longer than
// the file, through `info` and `convert` in a child whose address space is limited to
// 512 MiB: every one is answered or refused from its header; none makes the decoders take
// memory by a declared size before the picture budget was checked, and an allocation that
// fails for want of memory says so instead of blaming the budget.
#include <gtest/gtest.h>

#include <cctype>

#include "support/picture_bytes.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace b = test::bytes;
using b::Bytes;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr const char* kTooLarge = "This image is too large to open";
constexpr const char* kOutOfMemory = "Failed to decode image: out of memory";

struct HostileCase {
  const char* name;
  std::string file_name;
  Bytes bytes;
  // What `info` prints on standard output ("dims:" line), or, when it refuses, on standard error.
  std::string info_text;
  bool info_answers;
  // What `convert` prints on standard error; empty when the conversion succeeds.
  std::string convert_error;
  // The case fails only for want of memory under the address-space limit, which the
  // sanitizer build cannot set (its shadow memory needs terabytes of address space).
  bool needs_address_limit = false;
};

// A 1 × 1 RGB PNG with a tEXt chunk whose header declares 0x7F000000 bytes.
Bytes png_with_bomb(bool after_idat) {
  const Bytes whole = b::png_chunk("tEXt", {'k', 0, 'v'}, true, 0x7F000000);
  const Bytes bomb(whole.begin(), whole.end() - 4);  // the file ends inside the declared data
  if (!after_idat) return b::joined({b::png_signature(), b::png_ihdr(1, 1, 8, 2), bomb});
  return b::joined({b::png_signature(), b::png_ihdr(1, 1, 8, 2), b::png_stored_idat(Bytes(4, 0)), bomb});
}

// A progressive JPEG frame of 16384 × 10000 behind a stray byte, with little scan data and a
// lossless frame marker after it that libjpeg does not support.
Bytes jpeg_with_stray_byte() {
  Bytes scan = b::jpeg_segment(0xDA, {1, 1, 0, 0, 0, 0});
  scan.insert(scan.end(), 1500, 0);
  return b::joined({{0xFF, 0xD8}, b::jpeg_tables(), {0x00}, b::jpeg_frame(0xC2, 16384, 10000), scan,
                    b::jpeg_frame(0xC3, 1, 1), {0xFF, 0xD9}});
}

Bytes ico_with_entry(const Bytes& image) { return b::ico_file({image}); }

std::vector<HostileCase> hostile_cases() {
  const Bytes wide_tile = b::tiff_file({{256, 4, 16}, {257, 4, 16}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                        {277, 3, 1}, {322, 4, 0x7FFFFFF0}, {323, 4, 0x7FFFFFF0}, {324, 4, 200},
                                        {325, 4, 0xFFFFFFFF}});
  const Bytes widest_tiff = b::tiff_file({{256, 4, 0xFFFFFFFF}, {257, 4, 1}, {258, 3, 8}, {259, 3, 1},
                                          {262, 3, 1}, {273, 4, 200}, {277, 3, 1}, {278, 4, 1},
                                          {279, 4, 0xFFFFFFFF}});
  return {
      {"png_grey8_400000000", "a.png", b::png_file(400000000, 1, 8, 0), "400000000×1", true, kTooLarge},
      {"png_grey8_widest", "a.png", b::png_file(2147483647, 1, 8, 0), "2147483647×1", true, kTooLarge},
      {"png_rgb8_widest", "a.png", b::png_file(2147483647, 1, 8, 2), "2147483647×1", true, kTooLarge},
      {"png_rgba16_widest", "a.png", b::png_file(2147483647, 1, 16, 6), "2147483647×1", true, kTooLarge},
      {"png_text_bomb_before_data", "a.png", png_with_bomb(false), "chunk data is longer than the rest of the file",
       false, "chunk data is longer than the rest of the file"},
      {"png_text_bomb_after_data", "a.png", png_with_bomb(true), "1×1", true, ""},
      {"png_within_budget", "a.png", b::png_file(20000, 10000, 8, 2), "20000×10000", true, kOutOfMemory, true},
      {"ico_png_widest", "a.ico", ico_with_entry(b::png_file(2147483647, 1, 16, 6)), "2147483647×1", true,
       kTooLarge},
      {"tiff_widest", "a.tif", widest_tiff, "4294967295×1", true, kTooLarge},
      {"tiff_wide_tiles", "a.tif", wide_tile, "16×16", true, kTooLarge},
      {"tiff_no_readable_strip", "a.tif", b::tiff_without_readable_pixels(), "8399×25628", true,
       "Failed to decode image:"},
      {"bmp_widest", "a.bmp", b::bmp_file(0x7FFFFFFF, -0x7FFFFFFF, 32, 0, {}), "2147483647×2147483647", true,
       kTooLarge},
      {"bmp_rle_at_the_budget", "a.bmp", b::bmp_file(16384, 16384, 8, 1, {0, 1}), "16384×16384", true,
       kOutOfMemory, true},
      {"gif_widest", "a.gif", b::gif_file(65535, 65535), "65535×65535", true, kTooLarge},
      {"webp_widest", "a.webp", b::webp_lossless_file(16384, 16384), "16384×16384", true, kOutOfMemory, true},
      {"jpeg_widest", "a.jpg",
       b::joined({{0xFF, 0xD8}, b::jpeg_tables(), b::jpeg_frame(0xC0, 65500, 65500),
                  b::jpeg_segment(0xDA, {1, 1, 0, 0, 0x3F, 0}), {0xFF, 0xD9}}),
       "65500×65500", true, kTooLarge},
      {"jpeg_stray_byte_before_frame", "a.jpg", jpeg_with_stray_byte(), "16384×10000", true,
       "Failed to decode image:", true},
  };
}

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileHeaders : public testing::TestWithParam<HostileCase> {};

// Runs the program limited to 512 MiB of address space; the sanitizer build instead refuses
// any single allocation above the picture budget with a little room.
test::ProcessResult run_limited(std::vector<std::string> args) {
  args.insert(args.begin(), test::cli_path().string());
  if (kSanitized) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return test::run_process(args, {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") +
                                                         ":max_allocation_size_mb=1100:allocator_may_return_null=0"}});
  }
  args.insert(args.begin(), {"prlimit", "--as=536870912"});
  return test::run_process(args);
}

TEST_P(HostileHeaders, AreAnsweredOrRefusedFromTheirHeader) {
  const HostileCase& c = GetParam();
  if (c.needs_address_limit && kSanitized) GTEST_SKIP() << "needs an address-space limit";
  test::TempDir dir;
  const auto input = dir / c.file_name;
  test::write_file_bytes(input, c.bytes);

  const test::ProcessResult info = run_limited({"info", input.string()});
  if (c.info_answers) {
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("dims:     " + c.info_text), std::string::npos) << info.out;
  } else {
    EXPECT_EQ(info.status, 1) << info.err;
    EXPECT_NE(info.err.find(c.info_text), std::string::npos) << info.err;
  }

  const test::ProcessResult convert = run_limited({"convert", input.string(), "--out-dir", (dir / "out").string(),
                                                   "--format", "png"});
  if (c.convert_error.empty()) {
    EXPECT_EQ(convert.status, 0) << convert.err;
  } else {
    EXPECT_EQ(convert.status, 1) << convert.out << convert.err;
    EXPECT_NE(convert.err.find(c.convert_error), std::string::npos) << convert.err;
  }
  EXPECT_EQ(convert.err.find("Internal error"), std::string::npos) << convert.err;
}

INSTANTIATE_TEST_SUITE_P(Files, HostileHeaders, testing::ValuesIn(hostile_cases()),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// The AVIF and HEIF readers check the declared size before their decoders allocate.
TEST(HostileHeaders, ContainerSizesAreCheckedFirst) {
  for (const char* name : {"avif-hostile-huge-ispe.avif", "heif-hostile-huge-ispe.heic"}) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    const test::ProcessResult convert = run_limited({"convert", test::fixture_path(name).string(), "--out-dir",
                                                     (dir / "out").string(), "--format", "png"});
    EXPECT_EQ(convert.status, 1);
    EXPECT_NE(convert.err.find(kTooLarge), std::string::npos) << convert.err;
  }
}

}  // namespace
}  // namespace korvane
