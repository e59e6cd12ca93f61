/*
 * Decodes AVIF test pictures and compares the samples with reference decodes, with their lossless
 * sources, or with another decode of the same content. Most tests use the decode helper, which
 * opens a decoder, reads its one picture and records any error; tests about errors, limits or
 * metadata work with the decoder directly. Two tables drive the parameterised tests: one of good
 * files with the match they must reach, and one of damaged files with the error they must give.
 * Samples are handled as RGBA throughout, four to a pixel.
 */
#include "converter/decode/avif/avif_decoder.h"

#include <gtest/gtest.h>

#include "avif_pam_reference.h"
#include "converter/decode/avif/avif_header.h"
#include "converter/decode/avif/avif_samples.h"
#include "support/test_support.h"

namespace korvane {
namespace {

// A failure is recorded but does not end the calling test, which gets an empty picture back. Check
// the kind or the size before reading samples from the result.
Picture decode(const std::string& fixture) {
  DecoderBuild build = open_avif_decoder(test::fixture_path(fixture));
  EXPECT_TRUE(build.decoder) << build.error.text;
  if (!build.decoder) return {};
  Picture picture;
  // read_picture returns an error on failure and nothing on success, hence the negative check.
  const auto error = build.decoder->read_picture(picture);
  EXPECT_FALSE(error) << (error ? error->text : "");
  return picture;
}

// One good file: its name without extension, the kind and source depth expected, and the lowest
// acceptable match in dB.
struct Reference {
  const char* file;
  PixelKind kind;
  unsigned bits;
  bool alpha;
  double min_psnr;
  // GoogleTest finds this by name and prints the file instead of the raw bytes of the struct.
  friend void PrintTo(const Reference& r, std::ostream* os) { *os << r.file; }
};

class AvifReference : public ::testing::TestWithParam<Reference> {};

// The references are avifdec's output with its bilinear upsampling. For 10 and 12 bits it
// converts in floating point, so ours (fixed point, the same filter) differs by a rounding
// step in rare samples: above 80 dB at the source depth (85-89 dB seen). For 8 bits avifdec
// takes libyuv's approximate integer path, which is one step off the exact conversion in
// about a quarter of the samples (checked against a floating-point conversion of the same
// planes, which ours matches): above 48 dB (50-57 dB seen). A wrong matrix, range or chroma
// filter costs far more (below 40 dB).
TEST_P(AvifReference, MatchesTheReferenceDecoder) {
  // One name leads to both files: "avif-8-444" stands for avif-8-444.avif and avif-8-444.ref.pam.
  const Reference& r = GetParam();
  const Picture picture = decode(std::string(r.file) + ".avif");
  ASSERT_EQ(picture.kind(), r.kind);
  ASSERT_EQ(picture.width(), 64u);
  ASSERT_EQ(picture.height(), 48u);
  const auto ref = test::read_pam(test::fixture_path(std::string(r.file) + ".ref.pam"));
  ASSERT_TRUE(ref);
  EXPECT_GE(test::psnr_against(picture, *ref, r.bits, r.alpha), r.min_psnr);
}

// Files of 8 bits decode to Rgba8 and must reach 48 dB; those of 10 and 12 bits decode to Rgba16
// and must reach 80 dB.
INSTANTIATE_TEST_SUITE_P(
    Files, AvifReference,
    ::testing::Values(Reference{"avif-8-444", PixelKind::Rgba8, 8, false, 48},
                      Reference{"avif-8-422", PixelKind::Rgba8, 8, false, 48},
                      Reference{"avif-8-420", PixelKind::Rgba8, 8, false, 48},
                      Reference{"avif-8-400", PixelKind::Rgba8, 8, false, 48},
                      Reference{"avif-8-420-limited", PixelKind::Rgba8, 8, false, 48},
                      Reference{"avif-8-bt709", PixelKind::Rgba8, 8, false, 48},
                      Reference{"avif-10-alpha", PixelKind::Rgba16, 10, true, 80},
                      Reference{"avif-12-alpha", PixelKind::Rgba16, 12, true, 80},
                      Reference{"avif-10-420-limited", PixelKind::Rgba16, 10, false, 80},
                      Reference{"avif-12-bt2020-limited", PixelKind::Rgba16, 12, false, 80}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "avif-8-444" becomes
      // "avif_8_444".
      std::string name = info.param.file;
      for (char& c : name) if (c == '-') c = '_';
      return name;
    });

// A lossless file (identity matrix, 4:4:4) gives back its source exactly.
TEST(AvifDecoder, LosslessIdentityMatrixIsExact) {
  const Picture picture = decode("avif-8-lossless.avif");
  ASSERT_EQ(picture.kind(), PixelKind::Rgba8);
  const auto source = test::read_pam(test::fixture_path("avif-src8.pam"));
  ASSERT_TRUE(source);
  // The ratio is infinite only when the squared error is zero, so a single sample that is off by
  // one fails the test.
  EXPECT_EQ(test::psnr_against(picture, *source, 8, true), INFINITY);
}

// A 10-bit sample is stored shifted left by 6: 512 becomes 32768, and the highest value, 1023,
// becomes 65472, which is what full alpha looks like before widening.
TEST(AvifDecoder, TenBitSamplesSitInTheTopBits) {
  // A lossless flat grey of 10-bit value 512 without an alpha item.
  Picture picture = decode("avif-10-grey-lossless.avif");
  ASSERT_EQ(picture.kind(), PixelKind::Rgba16);
  ASSERT_EQ(picture.width(), 16u);
  ASSERT_EQ(picture.height(), 8u);
  const std::size_t n = std::size_t{16} * 8 * 4;
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(picture.u16()[i], i % 4 == 3 ? 65472 : 32768) << i;
  std::span<std::uint16_t> samples(picture.u16(), n);
  // Widening reports the depth it found and fills the empty low bits with a copy of the top ones.
  // So 32768 gains 32768 >> 10 = 32, and 65472 gains 63 to reach 65535, the true 16-bit maximum.
  EXPECT_EQ(widen_avif_samples(samples), 10);
  EXPECT_EQ(picture.u16()[0], 32768 | 32);
  EXPECT_EQ(picture.u16()[3], 65535);
}

TEST(AvifDecoder, TwelveBitSamplesHaveTheirLowFourBitsClear) {
  Picture picture = decode("avif-12-alpha.avif");
  ASSERT_EQ(picture.kind(), PixelKind::Rgba16);
  // All samples are combined with OR, so one stray low bit anywhere in the picture shows in the
  // result.
  std::uint16_t all = 0;
  for (std::size_t i = 0; i < std::size_t{64} * 48 * 4; ++i) all |= picture.u16()[i];
  EXPECT_EQ(all & 0x0F, 0);
  // Bits 4 and 5 are the two lowest of a 12-bit sample. A 10-bit sample shifted by 6 would leave
  // both clear.
  EXPECT_NE(all & 0x30, 0);  // not merely 10-bit values
  std::span<std::uint16_t> samples(picture.u16(), std::size_t{64} * 48 * 4);
  EXPECT_EQ(widen_avif_samples(samples), 12);
}

TEST(AvifDecoder, AlphaComesFromTheAlphaItemOrIsOpaque) {
  // The source's alpha runs from clear on the left to opaque on the right.
  const Picture with_alpha = decode("avif-10-alpha.avif");
  ASSERT_EQ(with_alpha.kind(), PixelKind::Rgba16);
  // The shift brings the stored value back to the 10-bit range of 0 to 1023, so about 500 is
  // expected halfway across.
  const auto alpha_at = [&](std::uint32_t x, std::uint32_t y) { return with_alpha.u16()[(y * 64 + x) * 4 + 3] >> 6; };
  EXPECT_LE(alpha_at(0, 10), 30);
  EXPECT_GE(alpha_at(63, 10), 1000);
  EXPECT_NEAR(alpha_at(32, 10), 500, 40);

  const Picture eight = decode("avif-8-alpha-small.avif");
  ASSERT_EQ(eight.kind(), PixelKind::Rgba8);
  EXPECT_LE(eight.u8()[3], 10);
  // Index 31 * 4 + 3 is the alpha of pixel 31 in the first row.
  EXPECT_GE(eight.u8()[31 * 4 + 3], 245);

  for (const char* file : {"avif-8-444.avif", "avif-10-420-limited.avif"}) {
    SCOPED_TRACE(file);
    const Picture opaque = decode(file);
    const bool wide = opaque.kind() == PixelKind::Rgba16;
    // Starts at the first alpha sample and steps by one pixel. The opaque value is 65472 and not
    // 65535 for the 10-bit file, because the decoder does not widen its samples.
    for (std::size_t i = 3; i < std::size_t{64} * 48 * 4; i += 4) {
      ASSERT_EQ(wide ? opaque.u16()[i] : opaque.u8()[i], wide ? 65472 : 255);
    }
  }
}

TEST(AvifDecoder, ReportsTheIccProfileAndLeavesRotationAlone) {
  DecoderBuild build = open_avif_decoder(test::fixture_path("avif-meta.avif"));
  ASSERT_TRUE(build.decoder) << build.error.text;
  EXPECT_EQ(build.decoder->icc_profile(), test::read_file_bytes(test::fixture_path("avif-meta.icc")));
  // The decoder reports neither Exif data nor an orientation for this file.
  EXPECT_FALSE(build.decoder->exif());
  EXPECT_EQ(build.decoder->orientation(), 0);

  DecoderBuild plain = open_avif_decoder(test::fixture_path("avif-8-444.avif"));
  ASSERT_TRUE(plain.decoder);
  EXPECT_FALSE(plain.decoder->icc_profile());
  // One byte per sample here: 64 * 48 pixels of 4 samples make 12288 bytes.
  EXPECT_EQ(plain.decoder->total_bytes(), 64u * 48 * 4);

  // The container's rotation is applied later, from the header.
  DecoderBuild rotated = open_avif_decoder(test::fixture_path("avif-irot1.avif"));
  ASSERT_TRUE(rotated.decoder);
  // The decoder gives the stored size; turned upright, this picture is 48 by 64.
  EXPECT_EQ(rotated.decoder->width(), 64u);
  EXPECT_EQ(rotated.decoder->height(), 48u);
}

// Decodes each file, applies the transform from its header, and then compares every pixel with the
// place where the upright picture's pixel should have landed.
TEST(AvifDecoder, RotatedAndMirroredFilesMatchTheirUnrotatedSource) {
  const Picture upright = decode("avif-8-444.avif");
  struct Case {
    const char* file;
    std::uint32_t w, h;
    // Where the upright picture's pixel (x, y) lands.
    std::pair<std::uint32_t, std::uint32_t> (*to)(std::uint32_t x, std::uint32_t y);
  };
  // For irot1 the top right pixel (63, 0) lands at (0, 0), a quarter turn anticlockwise. For irot3
  // with imir1 the two steps together just swap the coordinates: (63, 0) lands at (0, 63).
  const Case cases[] = {
      {"avif-irot1.avif", 48, 64, [](std::uint32_t x, std::uint32_t y) { return std::make_pair(y, 63 - x); }},
      {"avif-irot2.avif", 64, 48, [](std::uint32_t x, std::uint32_t y) { return std::make_pair(63 - x, 47 - y); }},
      {"avif-imir0.avif", 64, 48, [](std::uint32_t x, std::uint32_t y) { return std::make_pair(x, 47 - y); }},
      {"avif-irot3-imir1.avif", 48, 64, [](std::uint32_t x, std::uint32_t y) { return std::make_pair(y, x); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Picture picture = decode(c.file);
    // The transform comes from the container header, which is read separately because the decoder
    // does not apply it.
    const auto head = test::read_file_bytes(test::fixture_path(c.file));
    const auto header = read_avif_header(head);
    ASSERT_TRUE(header);
    apply_avif_transform(picture, *header);
    ASSERT_EQ(picture.width(), c.w);
    ASSERT_EQ(picture.height(), c.h);
    // The same coded pixels (the encoder stores them unrotated): equal up to coding noise.
    double sum = 0;
    for (std::uint32_t y = 0; y < 48; ++y) {
      for (std::uint32_t x = 0; x < 64; ++x) {
        const auto [tx, ty] = c.to(x, y);
        for (int ch = 0; ch < 3; ++ch) {
          // The second index uses the width after the transform. For irot1, pixel (0, 0) lands at
          // (0, 63), which starts at sample 63 * 48 * 4 = 12096. Alpha is left out of the sum.
          const double d = double(upright.u8()[(y * 64 + x) * 4 + ch]) - picture.u8()[(ty * c.w + tx) * 4 + ch];
          sum += d * d;
        }
      }
    }
    // A mean squared error below 4 means the samples are typically less than two levels apart.
    EXPECT_LT(sum / (64 * 48 * 3), 4.0);
  }
}

TEST(AvifDecoder, CraftedButValidFilesDecode) {
  const Picture original = decode("avif-8-444.avif");
  for (const char* file : {"avif-crafted-plain.avif", "avif-crafted-many-properties.avif", "avif-crafted-mif1-only.avif"}) {
    SCOPED_TRACE(file);
    const Picture crafted = decode(file);
    // The sizes must match first, because the comparison below takes its length from the first
    // picture alone and would run past the end of a shorter second one.
    ASSERT_EQ(crafted.byte_size(), original.byte_size());
    EXPECT_TRUE(std::equal(crafted.bytes().begin(), crafted.bytes().end(), original.bytes().begin()));
  }
  // An image sequence: its primary item is the first frame.
  const Picture first = decode("avif-sequence.avif");
  EXPECT_EQ(first.width(), 64u);
  EXPECT_EQ(first.height(), 48u);
}

// Both ways of opening a decoder must agree on the metadata as well as on every byte of the
// picture.
TEST(AvifDecoder, AFileHeldInMemoryDecodesLikeTheFileOnDisk) {
  for (const char* file : {"avif-8-444.avif", "avif-12-alpha.avif", "avif-meta.avif", "avif-crafted-many-properties.avif",
                           "avif-sequence.avif", "pipeline-ten.avif"}) {
    SCOPED_TRACE(file);
    const std::vector<std::uint8_t> bytes = test::read_file_bytes(test::fixture_path(file));
    DecoderBuild on_disk = open_avif_decoder(test::fixture_path(file));
    DecoderBuild in_memory = open_avif_decoder_bytes(bytes);
    ASSERT_TRUE(on_disk.decoder && in_memory.decoder) << in_memory.error.text;
    EXPECT_EQ(in_memory.decoder->icc_profile(), on_disk.decoder->icc_profile());
    EXPECT_EQ(in_memory.decoder->colour_type(), on_disk.decoder->colour_type());
    Picture expected, got;
    ASSERT_FALSE(on_disk.decoder->read_picture(expected));
    ASSERT_FALSE(in_memory.decoder->read_picture(got));
    ASSERT_EQ(got.byte_size(), expected.byte_size());
    EXPECT_TRUE(std::equal(got.bytes().begin(), got.bytes().end(), expected.bytes().begin()));
  }
}

TEST(AvifDecoder, EveryCutOfABufferIsRefusedCleanly) {
  const std::vector<std::uint8_t> bytes = test::read_file_bytes(test::fixture_path("avif-12-alpha.avif"));
  // The step grows with the length: every cut up to 16 bytes is tried, then 18, and from 160 the
  // next is 171. The headers at the start are tested closely without trying each length of the
  // whole file.
  for (std::size_t length = 0; length < bytes.size(); length += 1 + length / 16) {
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    DecoderBuild build = open_avif_decoder_bytes(cut);
    if (!build.decoder) {
      // A refusal at opening must say why. When opening succeeds, the picture is still read, and
      // that has to return whatever the outcome.
      EXPECT_FALSE(build.error.text.empty()) << length;
      continue;
    }
    Picture picture;
    (void)build.decoder->read_picture(picture);  // a cut in the coded data may still give a picture
  }
}

TEST(AvifDecoder, ThreadCountDoesNotChangeTheOutput) {
  // The thread count is set outside any decoder and outlasts the test, so it has to be put back at
  // the end. Setting 0 returns to the default, which is compared with the value seen here.
  const unsigned before = avif_decoder_threads();
  set_avif_decoder_threads(1);
  const Picture one = decode("avif-12-alpha.avif");
  set_avif_decoder_threads(4);
  const Picture four = decode("avif-12-alpha.avif");
  set_avif_decoder_threads(0);
  EXPECT_EQ(avif_decoder_threads(), before);
  ASSERT_EQ(one.byte_size(), four.byte_size());
  EXPECT_TRUE(std::equal(one.bytes().begin(), one.bytes().end(), four.bytes().begin()));
}

TEST(AvifDecoder, PictureIsReadOnceAndLimitsCheckTheSize) {
  DecoderBuild build = open_avif_decoder(test::fixture_path("avif-8-420.avif"));
  ASSERT_TRUE(build.decoder);
  DecoderLimits narrow;
  // One less than the picture's width, so only the width can be the reason for the refusal.
  narrow.max_width = 63;
  const auto refused = build.decoder->set_limits(narrow);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->is_limit);
  DecoderLimits wide;
  // Limits are inclusive: a picture of exactly 64 by 48 passes. The earlier refusal does not spoil
  // the decoder, which still reads its picture below.
  wide.max_width = 64;
  wide.max_height = 48;
  EXPECT_FALSE(build.decoder->set_limits(wide));
  Picture picture;
  EXPECT_FALSE(build.decoder->read_picture(picture));
  // The size stays known once the planes are gone.
  EXPECT_EQ(build.decoder->width(), 64u);
  EXPECT_EQ(build.decoder->height(), 48u);
  Picture again;
  // A second read is an error, and does not return the same picture again.
  EXPECT_TRUE(build.decoder->read_picture(again));
}

// One file that must be refused. The flag tells a picture over the size limit from one that is
// damaged or unsupported.
struct Hostile {
  const char* file;
  const char* text;  // the start of the decoder's error
  bool is_limit;
  friend void PrintTo(const Hostile& h, std::ostream* os) { *os << h.file; }
};

class AvifHostile : public ::testing::TestWithParam<Hostile> {};

// Every crafted file is refused with a decoder error, promptly: no loop here waits on input
// that never comes.
TEST_P(AvifHostile, IsRefusedWithADecoderError) {
  const Hostile& h = GetParam();
  DecoderBuild build = open_avif_decoder(test::fixture_path(h.file));
  ASSERT_FALSE(build.decoder);
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix. The table can then leave out the changing end of a message.
  EXPECT_EQ(build.error.text.rfind(h.text, 0), 0u) << build.error.text;
  EXPECT_EQ(build.error.is_limit, h.is_limit);
  // The same file held in memory is refused the same way.
  if (!std::filesystem::exists(test::fixture_path(h.file))) return;
  const std::vector<std::uint8_t> bytes = test::read_file_bytes(test::fixture_path(h.file));
  DecoderBuild from_memory = open_avif_decoder_bytes(bytes);
  ASSERT_FALSE(from_memory.decoder);
  // Here the whole text must agree, not just its start, so both ways of opening have to fail at
  // the same check.
  EXPECT_EQ(from_memory.error.text, build.error.text);
  EXPECT_EQ(from_memory.error.is_limit, h.is_limit);
}

// Only the huge picture size counts as a limit. The last two rows are not damaged AVIF files: one
// is a PNG, refused because it has no `meta` box, and one does not exist, so it has no bytes for
// the second half of the test.
INSTANTIATE_TEST_SUITE_P(
    Files, AvifHostile,
    ::testing::Values(
        Hostile{"avif-hostile-td-only.avif", "AV1 decoding failed: the data holds no picture", false},
        Hostile{"avif-hostile-truncated.avif", "AV1 decoding failed", false},
        Hostile{"avif-hostile-huge-ispe.avif", "AVIF picture of 65535x65535 pixels exceeds", true},
        Hostile{"avif-hostile-ispe-mismatch.avif", "AV1 decoding failed", false},
        Hostile{"avif-hostile-no-ispe.avif", "AVIF primary item has no image size", false},
        Hostile{"avif-hostile-no-primary.avif", "AVIF file has no primary item", false},
        Hostile{"avif-hostile-grid.avif", "AVIF primary item of type 'grid' is not supported", false},
        Hostile{"avif-hostile-box-overflow.avif", "AVIF file has no meta box", false},
        Hostile{"avif-hostile-extent-past-end.avif", "AVIF primary item data could not be read", false},
        Hostile{"avif-hostile-repeated-extents.avif", "AVIF primary item data could not be read", false},
        Hostile{"avif-hostile-alpha-size.avif", "AVIF alpha plane of 32x24 pixels differs", false},
        Hostile{"avif-src8.png", "AVIF file has no meta box", false},
        Hostile{"no-such-file.avif", "AVIF file could not be read", false}),
    [](const auto& info) {
      std::string name = info.param.file;
      // These names carry their extension, so the dot has to be replaced as well.
      for (char& c : name) {
        if (c == '-' || c == '.') c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace korvane
