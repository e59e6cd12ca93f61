// The internal-failure guard, the guarded facts reader and the decode-memory estimate.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "converter/info/internal_failure_guard.h"
#include "converter/info/load_input.h"
#include "info_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Reduces either outcome to one string, the value in decimal or the error's user text, so that
// each case needs a single comparison.
std::string guarded_text(const std::function<Result<int>()>& work) {
  const Result<int> result = run_guarded(work);
  return result.ok() ? std::to_string(result.value()) : error_user_text(result.error());
}

TEST(InternalFailureGuard, FaultsBecomeTheInternalErrorAndErrorsPassThrough) {
  // The parentheses carry the what() text of the exception.
  EXPECT_EQ(guarded_text([]() -> Result<int> { throw std::bad_alloc(); }),
            "Internal error while processing this image (std::bad_alloc)");
  EXPECT_EQ(guarded_text([]() -> Result<int> { throw std::out_of_range("index 9 past 4"); }),
            "Internal error while processing this image (index 9 past 4)");
  // An empty what() and a thrown value that is no std::exception both leave nothing to show, so
  // they share the "unknown cause" text.
  EXPECT_EQ(guarded_text([]() -> Result<int> { throw std::runtime_error(""); }),
            "Internal error while processing this image (unknown cause)");
  EXPECT_EQ(guarded_text([]() -> Result<int> { throw 42; }), "Internal error while processing this image (unknown cause)");
  // A returned error is an ordinary outcome and not a fault, so its text comes through without the
  // internal error prefix.
  EXPECT_EQ(guarded_text([]() -> Result<int> { return error_from_format_args("Plain failure"); }), "Plain failure");
  EXPECT_EQ(guarded_text([]() -> Result<int> { return 7; }), "7");
}

TEST(ReadImageInfoGuarded, AnswersLikeTheReader) {
  // Emptied first, so that an entry left by an earlier test cannot supply the answer.
  test::clear_info_cache();
  const auto info = read_image_info_guarded(test::info_fixture("jpeg-orient8.jpg"));
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->width, 48u);
  const auto missing = read_image_info_guarded("/nonexistent/x.png");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(error_user_text(missing.error()), "File does not exist: \"/nonexistent/x.png\"");
}

// Crafted headers of a given size: a JPEG frame header (precision 8 or 16) and an AVIF
// whose `ispe` claims the largest 32-bit sides.
std::vector<std::uint8_t> jpeg_header(std::uint16_t w, std::uint16_t h, std::uint8_t precision) {
  // Marker 0xC3 is the lossless JPEG frame, which permits precisions up to 16 bits, so one marker
  // serves both depths.
  return test::jpeg_bytes({{0xC3, test::sof_payload(w, h, precision)}});
}

// Builds an ISO media box: a big-endian 32-bit size, a four-character type, then the payload. The
// size counts its own 8 header bytes, so a 12-byte payload gives 20, stored as 00 00 00 14.
std::vector<std::uint8_t> box(std::string_view type, std::vector<std::uint8_t> payload) {
  const std::size_t size = payload.size() + 8;
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                                   static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
  for (char c : type) out.push_back(static_cast<std::uint8_t>(c));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<std::uint8_t> huge_avif_header() {
  // Four bytes of version and flags come first, then width and height, each 4294967295.
  const auto ispe = box("ispe", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // After version and flags come the channel count, 3, and 10 bits for each channel.
  const auto pixi = box("pixi", {0, 0, 0, 0, 3, 10, 10, 10});
  // meta carries version and flags before its child boxes, hence the four zero bytes; iprp and
  // ipco hold their children directly.
  const auto meta = box("meta", concat({{0, 0, 0, 0}, box("iprp", box("ipco", concat({ispe, pixi})))}));
  return concat({box("ftyp", {'a', 'v', 'i', 'f', 0, 0, 0, 0, 'a', 'v', 'i', 'f', 'm', 'i', 'f', '1'}), meta});
}

TEST(EstimateDecodeMemory, FromTheFactsOrTheFallback) {
  test::clear_info_cache();
  test::TempDir dir;
  test::write_file_bytes(dir / "8bit.jpg", jpeg_header(6000, 4000, 8));
  test::write_file_bytes(dir / "16bit.jpg", jpeg_header(6000, 4000, 16));
  test::write_file_bytes(dir / "huge.avif", huge_avif_header());
  test::write_file_text(dir / "damaged.png", "no png");
  fs::create_directory(dir / "folder");
  // 6000 x 4000 is 24000000 pixels. At 8 bytes each plus a fixed 16777216 that makes 208777216,
  // and the 16-bit file doubles the pixel part to 384000000.
  EXPECT_EQ(estimate_decode_memory(dir / "8bit.jpg"), 208777216u);
  EXPECT_EQ(estimate_decode_memory(dir / "16bit.jpg"), 400777216u);
  // The pixel count alone nearly fills 64 bits, so multiplying by the bytes per pixel must stop at
  // the maximum; a wrapped result could look small.
  EXPECT_EQ(estimate_decode_memory(dir / "huge.avif"), UINT64_MAX);
  EXPECT_EQ(estimate_decode_memory(dir / "missing.png"), kUnknownDecodeMemory);
  EXPECT_EQ(estimate_decode_memory(dir / "damaged.png"), kUnknownDecodeMemory);
  EXPECT_EQ(estimate_decode_memory(dir / "folder"), 208777216u);
  // 16-bit samples take 16 bytes per pixel: 3072 pixels make 49152, and the fixed part brings that
  // to 16826368.
  EXPECT_EQ(estimate_decode_memory(test::info_fixture("png-rgba16.png")), 64u * 48 * 2 * 8 + 16777216);
}

}  // namespace
}  // namespace korvane
