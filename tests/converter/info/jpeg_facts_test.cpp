// The JPEG marker walk on crafted headers: what it answers, and where it gives up so the
// picture is decoded instead.
#include <gtest/gtest.h>

#include <optional>

#include "converter/info/picture_facts.h"
#include "info_test_support.h"

namespace korvane {
namespace {

using test::exif_payload;
using test::jpeg_bytes;
using test::sof_payload;

// Builds JPEG headers byte by byte, writes them to a file and compares what read_jpeg_facts makes
// of them. jpeg_bytes adds the start marker and the length fields, and parts with marker 0 pass
// through raw, which is how broken lengths, fill bytes and stray bytes get in. An expected value
// is either the displayed width and height, alpha and bit depth, or an empty optional where the
// walk must give up.
constexpr std::uint8_t SOF0 = 0xC0, SOF2 = 0xC2, DHT = 0xC4, JPG = 0xC8, DAC = 0xCC, SOF15 = 0xCF;
constexpr std::uint8_t APP0 = 0xE0, APP1 = 0xE1, COM = 0xFE, SOS = 0xDA, EOI = 0xD9;

// The name only labels a failure; an empty expected value means the markers must not yield an
// answer.
struct Case {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::optional<PictureFacts> expected;
};

// Both vectors are taken by value, so the shared scan bytes stay unchanged for the next case that
// appends them.
std::vector<std::uint8_t> with_tail(std::vector<std::uint8_t> bytes, std::vector<std::uint8_t> tail) {
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Stored and displayed size differ when the orientation turns the picture: sof_payload(4000, 3000)
// writes the height 0x0BB8 before the width 0x0FA0, and orientation 6 makes the answer 3000 x
// 4000. Orientations 5 and 8 swap as well, while 1, 3 and the out-of-range 9 keep the stored
// order.
TEST(JpegFacts, AnswersFromTheMarkersOrGivesUp) {
  // The length 8 covers its own two bytes and six bytes of scan header. 0x12 0x34 stand for the
  // coded data, and the end marker closes the file.
  const std::vector<std::uint8_t> scan = {0xFF, SOS, 0, 8, 1, 1, 0, 0, 0x3F, 0, 0x12, 0x34, 0xFF, EOI};
  // Damage matters only where it hides the frame: a cut after a complete frame header still gives
  // 7 x 9, but a header that claims 11 bytes and has only 4 gives nothing. A length of 1 is
  // refused because the field counts its own two bytes. Only the first EXIF block counts, so
  // orientation 1 followed by 6 leaves 4 x 3 as it is, while an APP1 segment with other content
  // does not use up that first place.
  const std::vector<Case> cases = {
      {"plain frame", with_tail(jpeg_bytes({{APP0, {'J', 'F', 'I', 'F', 0}}, {SOF0, sof_payload(4000, 3000)}}), scan),
       PictureFacts{4000, 3000, false, 8}},
      {"progressive frame", jpeg_bytes({{SOF2, sof_payload(10, 20)}}), PictureFacts{10, 20, false, 8}},
      {"last frame kind", jpeg_bytes({{SOF15, sof_payload(10, 20)}}), PictureFacts{10, 20, false, 8}},
      {"12-bit precision", jpeg_bytes({{SOF0, sof_payload(10, 20, 12)}}), PictureFacts{10, 20, false, 12}},
      {"orientation 6 swaps", jpeg_bytes({{APP1, exif_payload(6)}, {SOF0, sof_payload(4000, 3000)}}),
       PictureFacts{3000, 4000, false, 8}},
      {"orientation 3 keeps", jpeg_bytes({{APP1, exif_payload(3)}, {SOF0, sof_payload(4000, 3000)}}),
       PictureFacts{4000, 3000, false, 8}},
      {"orientation 5 swaps", jpeg_bytes({{APP1, exif_payload(5)}, {SOF0, sof_payload(4, 3)}}), PictureFacts{3, 4, false, 8}},
      {"orientation 8 swaps", jpeg_bytes({{APP1, exif_payload(8)}, {SOF0, sof_payload(4, 3)}}), PictureFacts{3, 4, false, 8}},
      {"out-of-range orientation", jpeg_bytes({{APP1, exif_payload(9)}, {SOF0, sof_payload(4, 3)}}),
       PictureFacts{4, 3, false, 8}},
      {"EXIF without orientation", jpeg_bytes({{APP1, exif_payload(0)}, {SOF0, sof_payload(4, 3)}}),
       PictureFacts{4, 3, false, 8}},
      // The decoder applies an EXIF block found after the frame header too.
      {"EXIF after the frame header", with_tail(jpeg_bytes({{SOF0, sof_payload(4, 3)}, {APP1, exif_payload(6)}}), scan),
       PictureFacts{3, 4, false, 8}},
      {"first EXIF block decides",
       jpeg_bytes({{APP1, exif_payload(1)}, {APP1, exif_payload(6)}, {SOF0, sof_payload(4, 3)}}),
       PictureFacts{4, 3, false, 8}},
      {"XMP segment is no EXIF",
       jpeg_bytes({{APP1, {'h', 't', 't', 'p', ':', '/', '/'}}, {APP1, exif_payload(6)}, {SOF0, sof_payload(4, 3)}}),
       PictureFacts{3, 4, false, 8}},
      {"short APP1", jpeg_bytes({{APP1, {'E', 'x', 'i', 'f', 0}}, {SOF0, sof_payload(4, 3)}}), PictureFacts{4, 3, false, 8}},
      {"tables are no frame",
       jpeg_bytes({{DHT, {0, 1, 2, 3, 4, 5, 6, 7}}, {JPG, {1, 2, 3, 4, 5, 6}}, {DAC, {1, 2, 3, 4, 5, 6}},
                   {SOF0, sof_payload(7, 9)}}),
       PictureFacts{7, 9, false, 8}},
      {"fill bytes and restart markers",
       jpeg_bytes({{0, {0xFF, 0xFF, 0xFF, 0xD0, 0xFF, 0x01, 0xFF, 0xD8}}, {COM, {'h', 'i'}}, {0, {0xFF, 0xFF}},
                   {SOF0, sof_payload(7, 9)}}),
       PictureFacts{7, 9, false, 8}},
      {"cut after the frame header", jpeg_bytes({{SOF0, sof_payload(7, 9)}, {0, {0xFF, 0xC4, 0x00}}}),
       PictureFacts{7, 9, false, 8}},
      {"not a JPEG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, std::nullopt},
      {"empty", {}, std::nullopt},
      {"scan before any frame", with_tail(jpeg_bytes({{APP0, {'J', 'F', 'I', 'F', 0}}}), scan), std::nullopt},
      {"end of image before any frame", jpeg_bytes({{0, {0xFF, EOI}}, {SOF0, sof_payload(4, 3)}}), std::nullopt},
      {"length below 2", jpeg_bytes({{0, {0xFF, APP0, 0x00, 0x01}}, {SOF0, sof_payload(4, 3)}}), std::nullopt},
      // libjpeg skips stray bytes between segments (with a warning), and so does the walk.
      {"stray bytes between segments", jpeg_bytes({{APP0, {1, 2}}, {0, {0x00}}, {SOF0, sof_payload(4, 3)}}),
       PictureFacts{4, 3, false, 8}},
      {"stuffed zero is no marker", jpeg_bytes({{APP0, {1, 2}}, {0, {0x12, 0xFF, 0x00, 0x34}}, {SOF2, sof_payload(4, 3)}}),
       PictureFacts{4, 3, false, 8}},
      {"frame header too short", jpeg_bytes({{SOF0, {8, 0, 3, 0, 4}}}), std::nullopt},
      {"zero height (defined later)", jpeg_bytes({{SOF0, sof_payload(4, 0)}}), std::nullopt},
      {"zero width", jpeg_bytes({{SOF0, sof_payload(0, 4)}}), std::nullopt},
      {"cut inside the frame header", {0xFF, 0xD8, 0xFF, SOF0, 0, 11, 8, 0}, std::nullopt},
      {"segment longer than the file", jpeg_bytes({{0, {0xFF, APP0, 0xFF, 0xFF, 1, 2, 3}}}), std::nullopt},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "x.jpg";
    // One path serves all cases, so each write has to replace the earlier content completely, even
    // when the new bytes are fewer.
    test::write_file_bytes(path, c.bytes);
    // Two empty optionals compare equal, so this one check covers both the answers and the cases
    // that give up.
    EXPECT_EQ(read_jpeg_facts(path), c.expected);
  }
}

// The empty result carries no reason, so a caller cannot tell a missing file from a header that
// gave no answer.
TEST(JpegFacts, MissingFileGivesNothing) {
  test::TempDir dir;
  EXPECT_EQ(read_jpeg_facts(dir / "missing.jpg"), std::nullopt);
}

}  // namespace
}  // namespace korvane
