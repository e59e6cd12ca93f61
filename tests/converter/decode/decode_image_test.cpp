/*
 * Tests image decoding from the outside in. Fixture files go through decode_image, and the tests
 * look at the pixels' size, the metadata blocks, the flags and the exact error texts. Further
 * down, open_format_decoder is called with a format chosen by the test, and decode_opened is
 * driven by a fake decoder, which makes memory limits and decoder errors reachable without huge
 * files.
 */
#include "converter/decode/decode_image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "converter/decode/exif_orientation.h"
#include "decode_test_support.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::decoding::decode_fixture;

// A failed decode is recorded as a test failure, yet an empty image is returned so that the
// calling test can go on. Callers therefore assert that a metadata block is present before they
// read it.
DecodedImage decoded(const std::string& name) {
  auto result = decode_image(decode_fixture(name));
  EXPECT_TRUE(result.ok()) << name << ": " << (result.ok() ? "" : error_user_text(result.error()));
  if (!result.ok()) return DecodedImage{};
  return std::move(result).value();
}

// The counterpart for files that must not decode. An unexpected success is recorded and gives an
// empty text, which then also differs from the text the caller expects.
std::string failure(const std::string& name) {
  auto result = decode_image(decode_fixture(name));
  EXPECT_FALSE(result.ok()) << name;
  return result.ok() ? std::string() : error_user_text(result.error());
}

// Builds the whole message, so the tests using it also pin the size it names, as in 7×9 for a
// decoder that reports width 7 and height 9.
std::string too_large(std::uint32_t w, std::uint32_t h) {
  return "This image is too large to open: " + std::to_string(w) + "\u00d7" + std::to_string(h) +
         " pixels need more than the 1024 MB of memory Korvane allows for one picture. Export a smaller copy from a "
         "photo editor and convert that instead.";
}

TEST(DecodeImage, JpegMetadataAndIptc) {
  const DecodedImage image = decoded("meta.jpg");
  EXPECT_STREQ(image.format, "jpg");
  const ByteBlock icc = test::read_file_bytes(decode_fixture("meta.icc"));
  ASSERT_TRUE(image.metadata.icc.has_value());
  EXPECT_EQ(*image.metadata.icc, icc);
  ASSERT_TRUE(image.metadata.xmp.has_value());
  EXPECT_EQ(*image.metadata.xmp, test::read_file_bytes(decode_fixture("meta.xmp")));
  ASSERT_TRUE(image.metadata.exif.has_value());
  // The block starts at the byte order mark of its TIFF header, with no "Exif" prefix in front.
  EXPECT_EQ(std::string(image.metadata.exif->begin(), image.metadata.exif->begin() + 2), "MM");
  ASSERT_TRUE(image.metadata.iptc.has_value());
  // The IPTC data is kept inside its Photoshop resource block, whose signature comes first.
  EXPECT_EQ(std::string(image.metadata.iptc->begin(), image.metadata.iptc->begin() + 4), "8BIM");
  EXPECT_FALSE(image.iptcNotCarried);
  EXPECT_FALSE(image.truncated);
  EXPECT_EQ(image.sourceBitDepth, 8);
}

TEST(DecodeImage, OrientationIsAppliedAndResetToOne) {
  for (const char* name : {"orient6.jpg", "orient8.jpg", "orient6.png", "meta.webp"}) {
    const DecodedImage image = decoded(name);
    // Being taller than wide shows that the quarter turn was made. The tag must then read 1, or a
    // viewer honouring it would turn the picture a second time.
    EXPECT_LT(image.picture.width(), image.picture.height()) << name;  // sources are landscape
    ASSERT_TRUE(image.metadata.exif.has_value()) << name;
    EXPECT_EQ(find_exif_orientation(*image.metadata.exif)->value, 1) << name;
  }
  // Orientation 3 is a half turn, so the picture stays wider than tall while the tag is still
  // reset.
  const DecodedImage upright = decoded("orient3.jpg");
  EXPECT_GT(upright.picture.width(), upright.picture.height());
  EXPECT_EQ(exif_orientation(*upright.metadata.exif), 1);
}

TEST(DecodeImage, IccXmpAndExifOfOtherFormats) {
  const ByteBlock icc = test::read_file_bytes(decode_fixture("meta.icc"));
  const ByteBlock xmp = test::read_file_bytes(decode_fixture("meta.xmp"));
  for (const char* name : {"meta.png", "meta.webp", "meta.gif", "exif.tif"}) {
    const DecodedImage image = decoded(name);
    EXPECT_EQ(image.metadata.icc, icc) << name;
    // exiftool marks the packet it stores in PNG read-only (end="r"); the rest is unchanged.
    ASSERT_TRUE(image.metadata.xmp.has_value()) << name;
    // Equal length shows that bytes were at most replaced; the comparison below then leaves out
    // the last 8, where the changed marker sits.
    EXPECT_EQ(image.metadata.xmp->size(), xmp.size()) << name;
    EXPECT_TRUE(std::equal(xmp.begin(), xmp.end() - 8, image.metadata.xmp->begin())) << name;
    EXPECT_FALSE(image.metadata.iptc.has_value());
    if (std::string(name) == "meta.gif") continue;  // GIF has no EXIF
    ASSERT_TRUE(image.metadata.exif.has_value()) << name;
    EXPECT_TRUE(image.metadata.exif->at(0) == 'I' || image.metadata.exif->at(0) == 'M') << name;
  }
}

// ImageMagick stores profiles in PNG as hexadecimal text. They must come out as the same bytes as
// the plain profile files, with the EXIF block starting at its byte order mark.
TEST(DecodeImage, ImageMagickPngRawProfiles) {
  const DecodedImage image = decoded("im-meta.png");
  EXPECT_EQ(image.metadata.xmp, test::read_file_bytes(decode_fixture("meta.xmp")));
  ASSERT_TRUE(image.metadata.exif.has_value());
  EXPECT_EQ(image.metadata.exif->at(0), 'M');
  EXPECT_EQ(image.metadata.icc, test::read_file_bytes(decode_fixture("meta.icc")));
  EXPECT_TRUE(image.iptcNotCarried);  // PNG cannot carry the IPTC text it holds
  EXPECT_FALSE(image.metadata.iptc.has_value());
}

TEST(DecodeImage, BitmapEmbeddedProfile) {
  const DecodedImage image = decoded("v5-profile.bmp");
  EXPECT_EQ(image.metadata.icc, test::read_file_bytes(decode_fixture("meta.icc")));
  // A bitmap without a profile must give no value at all, not an empty block.
  EXPECT_FALSE(decoded("rgb24.bmp").metadata.icc.has_value());
}

TEST(DecodeImage, TiffExifIsRebuiltAndIptcReported) {
  const DecodedImage exif = decoded("exif.tif");
  ASSERT_TRUE(exif.metadata.exif.has_value());
  // The length is given because the fourth byte is a NUL, which would otherwise end the string
  // after three characters.
  EXPECT_EQ(std::string(exif.metadata.exif->begin(), exif.metadata.exif->begin() + 4), std::string("II*\0", 4));
  EXPECT_FALSE(exif.exifUnreadable);
  EXPECT_FALSE(exif.iptcNotCarried);
  const DecodedImage iptc = decoded("iptc.tif");
  // IPTC in a TIFF is reported through the flag and not handed on. The EXIF fixture above shows
  // that the flag stays clear when there is nothing to lose.
  EXPECT_TRUE(iptc.iptcNotCarried);
  EXPECT_FALSE(iptc.metadata.iptc.has_value());
  EXPECT_STREQ(iptc.format, "tiff");
}

TEST(DecodeImage, Flags) {
  // A cut JPEG still counts as decoded and only raises the flag, unlike cut.png and its siblings
  // in the failure table, which give errors.
  EXPECT_TRUE(decoded("truncated.jpg").truncated);
  EXPECT_FALSE(decoded("photo.jpg").truncated);
  EXPECT_TRUE(decoded("animated.gif").multiFrame);
  EXPECT_FALSE(decoded("still.gif").multiFrame);
  EXPECT_TRUE(decoded("animated.png").multiFrame);
  EXPECT_FALSE(decoded("rgb8.png").multiFrame);
  EXPECT_TRUE(decoded("animated.webp").multiFrame);
  EXPECT_FALSE(decoded("lossy.webp").multiFrame);
  EXPECT_EQ(decoded("rgb16.tif").sourceBitDepth, 16);
  EXPECT_EQ(decoded("float.tif").sourceBitDepth, 32);
}

// The content picks the format when a file carries another image type's extension. The extension
// still matters: tiff-named.dat is refused in the failure table below.
TEST(DecodeImage, NamesDoNotDecide) {
  EXPECT_STREQ(decoded("png-named.heic").format, "png");
  EXPECT_STREQ(decoded("tiff-named.png").format, "tiff");
  EXPECT_STREQ(decoded("gif-named.bmp").format, "gif");
}

struct FailureCase {
  const char* file;
  std::string text;  // the whole user text, or its start when `prefix`
  bool prefix = false;
};

// Lets GoogleTest show the file name for a parameter instead of its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.file; }

class DecodeFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DecodeFailure, GivesTheText) {
  const FailureCase& c = GetParam();
  const std::string text = failure(c.file);
  if (c.prefix) {
    // A text shorter than the expected start is compared as it is, so it fails with both strings
    // shown.
    EXPECT_EQ(text.substr(0, c.text.size()), c.text) << text;
  } else {
    EXPECT_EQ(text, c.text);
  }
}

// The size in huge.png is chosen to the byte: 162565 * 6605 is 1073741825, one more than 1024 MB
// even at one byte per pixel. For empty.png and garbage.jpg, whose content names no format, the
// error names the format of the extension. A file with an unknown extension or none is refused
// with that extension in the text.
INSTANTIATE_TEST_SUITE_P(
    Hostile, DecodeFailure,
    ::testing::Values(FailureCase{"huge.png", too_large(162565, 6605)}, FailureCase{"huge.jpg", too_large(60000, 60000)},
                      FailureCase{"huge.bmp", too_large(40000, 40000)}, FailureCase{"huge.gif", too_large(65535, 65535)},
                      FailureCase{"huge.tif", too_large(100000, 100000)},
                      FailureCase{"cut.png", "Failed to decode image: Format error decoding Png: ", true},
                      FailureCase{"cut.gif", "Failed to decode image: Format error decoding Gif: ", true},
                      FailureCase{"cut.webp", "Failed to decode image: Format error decoding WebP: ", true},
                      FailureCase{"cut.tif", "Failed to decode image: Format error decoding Tiff: ", true},
                      FailureCase{"cut.bmp", "Failed to decode image: Format error decoding Bmp: pixel data is cut off"},
                      FailureCase{"empty.png", "Failed to decode image: Format error decoding Png: ", true},
                      FailureCase{"garbage.jpg", "Failed to decode image: Format error decoding Jpeg: ", true},
                      FailureCase{"notes.txt", "Unsupported input format: txt"},
                      FailureCase{"noext", "Unsupported input format: "},
                      FailureCase{"tiff-named.dat", "Unsupported input format: dat"},
                      FailureCase{"missing.png", "Failed to open input file: No such file or directory (os error 2)"}));

// AVIF through the general path: the container's rotation, the true source depth, sequences
// and the metadata items are added to what the AV1 decoder gives.
TEST(DecodeImage, AvifExtras) {
  // Width and height are those after the container's rotation, so avif-irot1 expects 48 x 64 where
  // the half turn keeps 64 x 48. The depth is that of the coded samples, such as 10 or 12.
  struct Case {
    const char* file;
    std::uint32_t w, h;
    std::uint8_t depth;
    bool multi;
  };
  for (const Case& c : {Case{"avif-irot1.avif", 48, 64, 8, false}, Case{"avif-irot2.avif", 64, 48, 8, false},
                        Case{"avif-10-alpha.avif", 64, 48, 10, false}, Case{"avif-12-alpha.avif", 64, 48, 12, false},
                        Case{"avif-sequence.avif", 64, 48, 8, true}}) {
    auto image = decode_image(test::fixture_path(c.file));
    ASSERT_TRUE(image.ok()) << c.file << ": " << error_user_text(image.error());
    EXPECT_STREQ(image->format, "avif");
    EXPECT_EQ(image->picture.width(), c.w) << c.file;
    EXPECT_EQ(image->picture.height(), c.h) << c.file;
    EXPECT_EQ(image->sourceBitDepth, c.depth) << c.file;
    EXPECT_EQ(image->multiFrame, c.multi) << c.file;
  }
  auto meta = decode_image(test::fixture_path("avif-meta.avif"));
  ASSERT_TRUE(meta.ok());
  EXPECT_EQ(meta->metadata.icc, test::read_file_bytes(test::fixture_path("avif-meta.icc")));
  EXPECT_EQ(meta->metadata.xmp, test::read_file_bytes(test::fixture_path("avif-meta.xmp")));
  ASSERT_TRUE(meta->metadata.exif.has_value());
  // As with the other formats, the tag has to read 1 once decoding is done.
  EXPECT_EQ(exif_orientation(*meta->metadata.exif), 1);
}

TEST(DecodeImage, HeifThroughLibheifWithOrientationReset) {
  auto image = decode_image(test::fixture_path("heif-exif.heic"));
  ASSERT_TRUE(image.ok()) << error_user_text(image.error());
  EXPECT_STREQ(image->format, "heic");
  ASSERT_TRUE(image->metadata.exif.has_value());
  EXPECT_EQ(find_exif_orientation(*image->metadata.exif)->value, 1);  // stored as 6
  auto deep = decode_image(test::fixture_path("heif-10-alpha.heic"));
  ASSERT_TRUE(deep.ok());
  // The samples are stored in 16 bits while the reported depth stays 10, so the depth cannot be
  // derived from the pixel kind.
  EXPECT_EQ(deep->picture.kind(), PixelKind::Rgba16);
  EXPECT_EQ(deep->sourceBitDepth, 10);
}

// What matters is that each file ends in an error result; the wording is left open.
TEST(DecodeImage, HostileAvifGivesErrors) {
  for (const char* file : {"avif-hostile-td-only.avif", "avif-hostile-truncated.avif", "avif-hostile-huge-ispe.avif",
                           "avif-hostile-grid.avif", "avif-hostile-no-primary.avif"}) {
    auto image = decode_image(test::fixture_path(file));
    EXPECT_FALSE(image.ok()) << file;
  }
}

// The file passed in is a PNG that decodes elsewhere in these tests, so the refusal comes from the
// requested format alone. The text uses the format's own name here, not a file extension.
TEST(OpenFormatDecoder, CodesWithoutDecoder) {
  for (const auto& [format, name] : {std::pair{InputFormat::Pnm, "Pnm"}, std::pair{InputFormat::OpenExr, "OpenExr"},
                                     std::pair{InputFormat::Farbfeld, "Farbfeld"}, std::pair{InputFormat::Pcx, "Pcx"}}) {
    auto opened = open_format_decoder(decode_fixture("rgb8.png"), format);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(error_user_text(opened.error()), std::string("Unsupported input format: ") + name);
  }
}

// The same animated.gif has multiFrame set after decode_image, so for GIF the flag is not settled
// when the decoder is opened. The last entry shows that a still WebP leaves it clear.
TEST(OpenFormatDecoder, MultiFrameOnlyFromPngAndWebp) {
  for (const auto& [file, format, multi] :
       {std::tuple{"animated.png", InputFormat::Png, true}, std::tuple{"animated.webp", InputFormat::WebP, true},
        std::tuple{"animated.gif", InputFormat::Gif, false}, std::tuple{"lossless-alpha.webp", InputFormat::WebP, false}}) {
    auto opened = open_format_decoder(decode_fixture(file), format);
    ASSERT_TRUE(opened.ok()) << file;
    EXPECT_EQ(opened->multiFrame, multi) << file;
  }
}

// A decoder that reports what it is told and records what it is given.
class FakeDecoder final : public FormatDecoder {
 public:
  std::uint32_t w = 1, h = 1;
  PixelKind kind = PixelKind::Rgba8;
  // Independent of w, h and kind, so a test can claim a huge picture without having one. The
  // default matches one RGBA pixel of 8 bits per channel.
  std::uint64_t total = 4;
  std::optional<ByteBlock> iptc_block;
  std::optional<ImageLibError> limits_error, read_error;
  // Points at a variable of the test and is not owned. The decoder itself is moved away, so the
  // limits could not be read from it afterwards; the variable must outlive the call.
  DecoderLimits* seen = nullptr;

  std::uint32_t width() const override { return w; }
  std::uint32_t height() const override { return h; }
  PixelKind colour_type() const override { return kind; }
  std::uint64_t total_bytes() const override { return total; }
  std::optional<ByteBlock> iptc() override { return iptc_block; }
  std::optional<ImageLibError> set_limits(const DecoderLimits& limits) override {
    // The limits are noted before the error is returned, so they can be inspected even when this
    // call fails.
    if (seen != nullptr) *seen = limits;
    return limits_error;
  }
  std::optional<ImageLibError> read_picture(Picture& out) override {
    // On an error the output picture is left alone; otherwise it is replaced by a zeroed one of
    // the reported size and kind.
    if (read_error) return read_error;
    out = Picture::zeroed(kind, w, h);
    return std::nullopt;
  }
};

// The path leads nowhere, so a test that succeeds through here also shows that the decode does not
// fail when the file cannot be read again.
Result<DecodedImage> run_fake(std::unique_ptr<FakeDecoder> fake, InputFormat format = InputFormat::Png) {
  return decode_opened(OpenedDecoder{std::move(fake), false}, format, "/nonexistent");
}

TEST(DecodeOpened, CeilingIsInclusiveAndNarrowsTheDecoderBudget) {
  DecoderLimits seen;
  auto fake = std::make_unique<FakeDecoder>();
  // 32768 * 32768 is 1073741824 bytes at one byte per pixel, exactly 1024 MB and still allowed.
  // The picture uses up the whole budget, so the decoder is told it may allocate 0 bytes more.
  // Getting the text "stop" proves that the ceiling check was passed and reading began.
  fake->w = 32768;
  fake->h = 32768;
  fake->kind = PixelKind::L8;
  fake->total = 1073741824;
  fake->read_error = ImageLibError{"stop", {}, false};  // the test needs no gigabyte
  fake->seen = &seen;
  auto exact = run_fake(std::move(fake));
  EXPECT_EQ(seen.max_alloc, 0u);
  EXPECT_FALSE(seen.max_width.has_value());
  ASSERT_FALSE(exact.ok());
  EXPECT_EQ(error_user_text(exact.error()), "Failed to decode image: stop");

  auto over = std::make_unique<FakeDecoder>();
  over->w = 7;
  over->h = 9;
  // One byte over the ceiling is refused although the picture is only 7 x 9: the decision rests on
  // total_bytes, and width and height merely supply the text.
  over->total = 1073741825;
  auto refused = run_fake(std::move(over));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(error_user_text(refused.error()), too_large(7, 9));
}

TEST(DecodeOpened, LimitErrorsNameTheSize) {
  auto fake = std::make_unique<FakeDecoder>();
  fake->w = 300;
  fake->h = 200;
  // The last member, true here and false for "stop" above, marks a limit error. It swaps the
  // decoder's own words for the message with the size. The total is still 4 bytes, so the ceiling
  // check cannot be what refuses this picture.
  fake->limits_error = ImageLibError{"limits", {}, true};
  auto r = run_fake(std::move(fake));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(error_user_text(r.error()), too_large(300, 200));
  // The same must hold when the limit is hit later, while the pixels are being read.
  auto reading = std::make_unique<FakeDecoder>();
  reading->w = 30;
  reading->h = 20;
  reading->read_error = ImageLibError{"out of memory", {}, true};
  auto r2 = run_fake(std::move(reading));
  ASSERT_FALSE(r2.ok());
  EXPECT_EQ(error_user_text(r2.error()), too_large(30, 20));
}

TEST(DecodeOpened, IptcOfOtherFormatsIsNotCarried) {
  auto fake = std::make_unique<FakeDecoder>();
  fake->iptc_block = ByteBlock{1, 2, 3};
  // WebP has no place for IPTC, so the block is dropped and the loss is flagged, whereas the JPEG
  // test above expects it to be kept.
  auto r = run_fake(std::move(fake), InputFormat::WebP);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->iptcNotCarried);
  EXPECT_FALSE(r->metadata.iptc.has_value());
  EXPECT_STREQ(r->format, "webp");
  auto empty = std::make_unique<FakeDecoder>();
  // A block that is present but empty loses nothing, so no flag is raised.
  empty->iptc_block = ByteBlock{};
  auto r2 = run_fake(std::move(empty), InputFormat::WebP);
  ASSERT_TRUE(r2.ok());
  EXPECT_FALSE(r2->iptcNotCarried);
}

// Counts the bits of one channel, not of the pixel: four 32-bit floats still give 32.
TEST(BitsPerChannel, Kinds) {
  EXPECT_EQ(bits_per_channel(PixelKind::L8), 8);
  EXPECT_EQ(bits_per_channel(PixelKind::Rgb16), 16);
  EXPECT_EQ(bits_per_channel(PixelKind::Rgba32F), 32);
}

}  // namespace
}  // namespace korvane
