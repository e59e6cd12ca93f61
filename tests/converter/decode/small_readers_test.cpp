// IPTC resource extraction, the JPEG truncation check and the GIF frame probe.
#include <gtest/gtest.h>

#include "converter/decode/gif_probe.h"
#include "converter/decode/iptc_resources.h"
#include "converter/decode/jpeg_truncation.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::TempDir;

// Builds one Photoshop image resource: signature, big-endian id, name with a length byte,
// big-endian data size, data.
ByteBlock resource(std::uint16_t id, std::string_view name, const ByteBlock& data) {
  ByteBlock r = {'8', 'B', 'I', 'M', static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
  r.push_back(static_cast<std::uint8_t>(name.size()));
  r.insert(r.end(), name.begin(), name.end());
  // The length byte counts towards the even size of the name field: an empty name takes 1 + 1
  // bytes, "ab" takes 3 + 1.
  if ((name.size() + 1) % 2 == 1) r.push_back(0);
  const auto n = static_cast<std::uint32_t>(data.size());
  r.insert(r.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                     static_cast<std::uint8_t>(n)});
  r.insert(r.end(), data.begin(), data.end());
  // The padding byte is not included in the size field n, so a reader has to skip it by itself.
  if (n % 2 == 1) r.push_back(0);
  return r;
}

ByteBlock join(std::initializer_list<ByteBlock> parts) {
  ByteBlock out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ExtractIptc, KeepsOnlyIptcResourcesWithOddPadding) {
  const ByteBlock iptc = {1, 2, 3, 4, 5};  // odd size 5: resource plus one zero byte
  const ByteBlock block = join({resource(0x03ED, "", {0, 0, 0, 0}), resource(0x0404, "", iptc), resource(0x040C, "ab", {9})});
  const auto out = extract_iptc_resources(block);
  ASSERT_TRUE(out.has_value());
  // The IPTC resource comes back complete, with header and padding, and the neighbours on both
  // sides are gone.
  EXPECT_EQ(*out, resource(0x0404, "", iptc));
  EXPECT_EQ(out->size(), 4u + 2 + 2 + 4 + 5 + 1);
}

TEST(ExtractIptc, NoneCases) {
  EXPECT_FALSE(extract_iptc_resources(std::nullopt));
  // The smallest resource, with no name and no data, takes 4 + 2 + 2 + 4 = 12 bytes, so 11 cannot
  // hold one.
  EXPECT_FALSE(extract_iptc_resources(ByteBlock(11, 0)));
  EXPECT_FALSE(extract_iptc_resources(resource(0x03ED, "", {1, 2})));
  EXPECT_FALSE(extract_iptc_resources(resource(0x0404, "", {})));  // empty IPTC data
  // Apart from the first letter this is a valid IPTC resource with one data byte, so the signature
  // alone decides.
  ByteBlock garbage = {'X', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, 1, 7};
  EXPECT_FALSE(extract_iptc_resources(garbage));
}

TEST(ExtractIptc, CutOffSizeFieldDropsEverything) {
  // The second resource's name runs to the end, so its size field does not fit.
  ByteBlock block = join({resource(0x0404, "", {1, 2}), ByteBlock{'8', 'B', 'I', 'M', 4, 4, 9, 'a', 'b', 'c', 'd', 'e'}});
  // The name field would end at byte 16 of a 12-byte resource. Here even the good first resource
  // is given up, unlike in the next test, where only the data is short.
  EXPECT_FALSE(extract_iptc_resources(block));
}

TEST(ExtractIptc, DataPastTheEndStops) {
  ByteBlock second = resource(0x0404, "", {7, 7, 7, 7});
  // The size field still says 4, but two data bytes are left.
  second.resize(second.size() - 2);
  const auto out = extract_iptc_resources(join({resource(0x0404, "", {1, 2}), second}));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, resource(0x0404, "", {1, 2}));
}

std::vector<std::uint8_t> jpeg(std::initializer_list<std::uint8_t> tail) {
  // Start marker, an APP0 segment of length 4 and a scan header of length 2. The lengths include
  // their own two bytes, so the second segment has no content and the tail is read as scan data.
  std::vector<std::uint8_t> d = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xDA, 0x00, 0x02};
  d.insert(d.end(), tail);
  return d;
}

TEST(JpegTruncation, Cases) {
  EXPECT_FALSE(jpeg_bytes_are_truncated(std::vector<std::uint8_t>{0xFF, 0xD8}));          // too short to judge
  EXPECT_FALSE(jpeg_bytes_are_truncated(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));  // not a JPEG
  EXPECT_TRUE(jpeg_bytes_are_truncated(jpeg({1, 2, 3})));                                  // scan data cut
  EXPECT_FALSE(jpeg_bytes_are_truncated(jpeg({1, 2, 3, 0xFF, 0xD9})));                     // complete
  // The segment claims 0x40 = 64 bytes and only 3 are there.
  EXPECT_TRUE(jpeg_bytes_are_truncated(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x40, 1}));  // segment cut
  EXPECT_FALSE(jpeg_bytes_are_truncated(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 1}));  // length < 2
  EXPECT_TRUE(jpeg_bytes_are_truncated(std::vector<std::uint8_t>{0xFF, 0xD8, 0x12, 0x34}));  // no marker
  // If the restart marker D0 were taken for a segment, the following FF D9 would be read as a
  // length of 65497 and the file reported as cut.
  EXPECT_FALSE(jpeg_bytes_are_truncated(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xFF, 0xD0, 0xFF, 0xD9}));  // fill, RST, EOI
}

TEST(JpegTruncation, ReadErrorIsPassedBack) {
  TempDir dir;
  auto result = jpeg_is_truncated(read_whole_file(dir / "missing.jpg"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_user_text(result.error()), "No such file or directory (os error 2)");
}

// Each call overwrites the same file, so an earlier reader should be finished with before the next
// call.
std::optional<FileReader> file_with(const TempDir& dir, const std::vector<std::uint8_t>& bytes) {
  test::write_file_bytes(dir / "f", bytes);
  return FileReader::try_open(dir / "f");
}

TEST(SkipGifSubBlocks, ConsumesThroughTerminator) {
  TempDir dir;
  auto r = file_with(dir, {3, 'a', 'b', 'c', 0, 42});
  ASSERT_TRUE(skip_gif_sub_blocks(*r).ok());
  // One size byte, three data bytes and the zero terminator make 5; the 42 must stay unread for
  // the caller.
  EXPECT_EQ(r->tell(), 5u);
  auto cut = file_with(dir, {5, 'a', 'b'});
  const Status s = skip_gif_sub_blocks(*cut);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(error_user_text(s.error()), "unexpected end of file");
}

std::vector<std::uint8_t> gif(bool second_image, bool cut_descriptor) {
  // Signature, a 2 × 2 screen and a global table of two colours: 6 + 7 + 6 = 19 bytes.
  std::vector<std::uint8_t> d = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  d.insert(d.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0});                      // graphic control extension
  d.insert(d.end(), {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0x44, 1, 0});  // image 1
  if (second_image) d.insert(d.end(), {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0x44, 1, 0});
  if (cut_descriptor) d.insert(d.end(), {0x2C, 0, 0});
  d.push_back(0x3B);
  return d;
}

// The answers are 0 for one frame or a foreign file, 1 for several frames and 2 for a file that
// cannot be read.
TEST(GifProbe, Answers) {
  TempDir dir;
  EXPECT_EQ(gif_has_multiple_frames(file_with(dir, gif(false, false))), 0);
  EXPECT_EQ(gif_has_multiple_frames(file_with(dir, gif(true, false))), 1);
  // A second image introducer is enough, even when what follows it is cut off.
  EXPECT_EQ(gif_has_multiple_frames(file_with(dir, gif(false, true))), 1);
  // The first image's descriptor cut off: the file cannot be read (2, which is not "multiple").
  auto cut_first = gif(false, false);
  // Of the 43 bytes 33 remain. The image introducer is at 27, so 5 of the 9 descriptor bytes after
  // it are left.
  cut_first.resize(cut_first.size() - 10);  // inside the first image's descriptor
  EXPECT_EQ(gif_has_multiple_frames(file_with(dir, cut_first)), 2);
  // These 13 bytes are as long as a GIF signature plus screen descriptor, so the answer comes from
  // the wrong signature and not from a short read as in the next case.
  EXPECT_EQ(gif_has_multiple_frames(file_with(dir, {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})), 0);
  EXPECT_EQ(gif_has_multiple_frames(file_with(dir, {'G', 'I', 'F'})), 2);
  EXPECT_EQ(gif_has_multiple_frames(std::nullopt), 2);
}

}  // namespace
}  // namespace korvane
