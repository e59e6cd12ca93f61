/*
 * Checks the AVIF encoder at two levels: the small settings functions (quality to quantizer,
 * speed, tile layout, thread count, 16-bit colour conversion) against fixed tables, and finished
 * files from encode_avif. For the files, library_encoded builds a reference with libavif's own
 * conversion and automatic tiling, fed with the same quantizer functions, and the tests compare
 * the two byte for byte. Other tests write the output to a temporary directory and ask the avifdec
 * tool what it sees, or decode it and measure the PSNR against the source fixture.
 */
#include <gtest/gtest.h>

#include <avif/avif.h>

#include <memory>
#include <utility>
#include <vector>

#include "converter/encode/avif_encoder.h"
#include "converter/encode/avif_settings.h"
#include "encode_test_support.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::fixture_picture;
using test::save;
using test::solid_picture;
using test::TempDir;
using test::tool_output;

// For encodes that are expected to succeed: a refusal is recorded with its user text as a test
// failure, and the result is unwrapped either way. Tests that expect an error call encode_avif
// directly.
EncodedOutput encode_ok(const Picture& picture, std::uint8_t quality, std::uint8_t speed, bool ten_bit,
                        const EncodeMetadata& metadata = {}) {
  auto result = encode_avif(picture, quality, speed, ten_bit, metadata);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : error_user_text(result.error()));
  return std::move(result).value();
}

TEST(AvifSettings, QualityToQuantizerInSinglePrecision) {
  // The quantizer falls as quality rises, from 252 at quality 1 to 0 at 100. Exact integers are
  // pinned, and neighbours such as 80, 81 and 82 differ by just 1 (121, 120, 119), so a slightly
  // different rounding shows up here.
  const std::pair<int, int> cases[] = {{1, 252},  {50, 159}, {75, 128}, {80, 121}, {81, 120}, {82, 119},
                                       {85, 99},  {90, 66},  {95, 33},  {99, 7},   {100, 0},  {40, 172},
                                       {25, 191}, {26, 190}};
  for (const auto& [quality, quantizer] : cases) {
    EXPECT_EQ(avif_quantizer_for_quality(static_cast<std::uint8_t>(quality)), quantizer) << quality;
  }
}

TEST(AvifSettings, ClampsAndAlphaQuality) {
  // Out-of-range input is pulled to the nearest limit instead of being refused: quality to 1..100,
  // speed to 1..10.
  EXPECT_EQ(avif_quality(0), 1);
  EXPECT_EQ(avif_quality(255), 100);
  EXPECT_EQ(avif_speed(0), 1);
  EXPECT_EQ(avif_speed(11), 10);
  EXPECT_EQ(avif_speed(255), 10);
  EXPECT_EQ(avif_speed(6), 6);
  // Colour and alpha quantizers: 80 gives 121 and 121, 95 gives 33 and 33, 40 gives 172 and 121.
  const std::tuple<int, int, int> cases[] = {{80, 121, 121}, {95, 33, 33}, {40, 172, 121}, {0, 252, 121}};
  for (const auto& [quality, colour, alpha] : cases) {
    const auto q = static_cast<std::uint8_t>(quality);
    EXPECT_EQ(avif_quantizer_for_quality(avif_quality(q)), colour) << quality;
    // The alpha function takes the unclamped quality. For 40 and for 0 it ends at 121, the
    // quantizer of quality 80, so alpha stays finer than colour at low qualities.
    EXPECT_EQ(avif_quantizer_for_quality(avif_alpha_quality(q)), alpha) << quality;
  }
}

TEST(AvifSettings, QuantizerIndexMapsToTheNearestEncoderStep) {
  // The encoder's steps are every fourth index up to 244, then 249 and 255.
  const std::pair<int, int> cases[] = {{0, 0}, {121, 30}, {120, 30}, {122, 30}, {123, 31}, {252, 62},
                                       {253, 63}, {255, 63}, {246, 61}, {247, 62}, {7, 2}, {33, 8}};
  // A tie goes to the lower step: 122 lies midway between 120 and 124 and gives 30, and 252 lies
  // midway between 249 and 255 and gives 62. Past the midpoint the next step wins, as 123 gives 31
  // and 247 gives 62.
  for (const auto& [index, step] : cases) {
    EXPECT_EQ(aom_quantizer_step(static_cast<std::uint8_t>(index)), step) << index;
  }
  // The way back from step to index: 30 gives 4 * 30 = 120, while 62 is already off the regular
  // spacing and gives 249.
  EXPECT_EQ(aom_step_index(30), 120);
  EXPECT_EQ(aom_step_index(62), 249);
}

TEST(AvifSettings, SixteenBitRgbToTenBitYCbCr) {
  struct Case {
    const char* name;
    std::uint16_t r, g, b;
    std::uint16_t y, cb, cr;
  };
  // Full-range BT.601 with chroma centred on 512. Red has luma 0.299 * 1023 = 305.9, so 306, and
  // its Cr of 512 + 511.5 is held at the 10-bit maximum of 1023. Blue does the same in Cb.
  const Case cases[] = {
      {"white", 65535, 65535, 65535, 1023, 512, 512},
      {"black", 0, 0, 0, 0, 512, 512},
      {"red", 65535, 0, 0, 306, 339, 1023},
      {"blue", 0, 0, 65535, 117, 1023, 429},
  };
  for (const auto& c : cases) {
    const YCbCr10 v = rgb16_to_ycbcr10(c.r, c.g, c.b);
    EXPECT_EQ(v.y, c.y) << c.name;
    EXPECT_EQ(v.cb, c.cb) << c.name;
    EXPECT_EQ(v.cr, c.cr) << c.name;
  }
  EXPECT_EQ(alpha16_to_10(65535), 1023);
  // Alpha rounds to nearest: 32 * 1023 / 65535 is just under 0.5 and gives 0, while 33 gives about
  // 0.515 and so 1.
  EXPECT_EQ(alpha16_to_10(32), 0);
  EXPECT_EQ(alpha16_to_10(33), 1);
}

TEST(AvifSettings, TileLayoutFollowsThePictureSizeAlone) {
  struct Case {
    std::uint32_t width, height;
    int rows_log2, cols_log2;
  };
  // The last two numbers are base-2 logarithms, so {1, 2} means 2 rows by 4 columns. 513x512 is
  // one pixel past a size that stays whole and already gets two columns; a width of 0 gives a
  // single tile.
  const Case cases[] = {
      {256, 144, 0, 0},   {640, 360, 0, 0},    {854, 480, 0, 1},     {1280, 720, 1, 1},
      {1920, 1080, 1, 2}, {3840, 2160, 1, 2},  {7680, 4320, 1, 2},   {768, 512, 0, 1},
      {16384, 64, 0, 2},  {5120, 600, 0, 3},   {2000, 300, 0, 1},    {512, 512, 0, 0},
      {513, 512, 0, 1},   {1, 1, 0, 0},        {65535, 65534, 1, 2}, {0, 100, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(avif_tile_layout(c.width, c.height), (AvifTileLayout{c.rows_log2, c.cols_log2}))
        << c.width << "x" << c.height;
    // Turning the picture must swap rows and columns. The square sizes in the table pass this
    // because their layout is {0, 0}; 4000x4000 would not, so it is checked separately below.
    EXPECT_EQ(avif_tile_layout(c.height, c.width), (AvifTileLayout{c.cols_log2, c.rows_log2}))
        << c.height << "x" << c.width;
  }
  // A square picture is cut like a landscape one.
  EXPECT_EQ(avif_tile_layout(4000, 4000), (AvifTileLayout{1, 2}));
}

// How pictures were encoded before our own plane preparation: the AVIF library converts the
// 8-bit samples itself and picks the tiles by its automatic tiling.
std::vector<std::uint8_t> library_encoded(const Picture& picture, std::uint8_t quality, std::uint8_t speed,
                                          bool ten_bit, int threads) {
  std::unique_ptr<avifImage, decltype(&avifImageDestroy)> image(
      avifImageCreate(picture.width(), picture.height(), ten_bit ? 10 : 8, AVIF_PIXEL_FORMAT_YUV444),
      avifImageDestroy);
  // Set before the conversion, because avifImageRGBToYUV takes the range and matrix from the
  // image. These are the values that avifdec reports for our files as Full, 1, 13 and 6.
  image->yuvRange = AVIF_RANGE_FULL;
  image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
  image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image.get());
  // The defaults copy the image's depth, which is 10 for a ten-bit file, but the samples handed
  // over are still 8-bit.
  rgb.depth = 8;
  rgb.format = picture.kind() == PixelKind::Rgba8 ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  // libavif's pixel pointer is not const, though this conversion only reads it. The samples stay
  // owned by the picture, which therefore has to outlive the call.
  rgb.pixels = const_cast<std::uint8_t*>(picture.u8());
  rgb.rowBytes = static_cast<std::uint32_t>(picture.row_bytes());
  EXPECT_EQ(avifImageRGBToYUV(image.get(), &rgb), AVIF_RESULT_OK);
  std::unique_ptr<avifEncoder, decltype(&avifEncoderDestroy)> encoder(avifEncoderCreate(), avifEncoderDestroy);
  encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
  encoder->maxThreads = threads;
  encoder->autoTiling = AVIF_TRUE;
  encoder->speed = speed;
  // Uses the functions under test for the quantizers, so a difference in bytes points at the
  // planes, the tiles or other encoder settings, not at the quality formula.
  const int step = aom_quantizer_step(avif_quantizer_for_quality(quality));
  const int alpha_step = aom_quantizer_step(avif_quantizer_for_quality(avif_alpha_quality(quality)));
  // Equal minimum and maximum pin the quantizer, leaving the encoder no range to choose from.
  encoder->minQuantizer = encoder->maxQuantizer = step;
  encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = alpha_step;
  avifRWData out = AVIF_DATA_EMPTY;
  EXPECT_EQ(avifEncoderWrite(encoder.get(), image.get(), &out), AVIF_RESULT_OK);
  // The buffer belongs to libavif, so the bytes are copied out before it is freed.
  std::vector<std::uint8_t> bytes(out.data, out.data + out.size);
  avifRWDataFree(&out);
  return bytes;
}

TEST(AvifEncoder, SameBytesAsTheLibrarysOwnConversionAndTiling) {
  // A real photograph (four tiles), opaque and with a soft transparent edge, at 8 and 10 bits.
  for (const char* fixture : {"avif-planes-photo.pam", "avif-planes-alpha.pam"}) {
    const Picture photo = fixture_picture(fixture);
    for (const bool ten_bit : {false, true}) {
      // The reference runs with 4 threads while encode_avif picks its own count, so equality also
      // relies on the bytes not changing with the number of threads.
      EXPECT_EQ(encode_ok(photo, 60, 9, ten_bit).bytes, library_encoded(photo, 60, 9, ten_bit, 4))
          << fixture << (ten_bit ? " at 10 bits" : " at 8 bits");
    }
  }
}

TEST(AvifEncoder, TilesAreTheLibrarysAutomaticTiling) {
  // Sizes whose tiles the aspect ratio shapes, in a plain picture that encodes quickly.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{2000, 300}, {300, 2000}, {1100, 500}, {700, 1400}};
  for (const auto& [width, height] : sizes) {
    // A single colour is enough, since a different tile split changes the file even when the
    // content is flat.
    const Picture picture = solid_picture(PixelKind::Rgb8, width, height, {40, 120, 200});
    EXPECT_EQ(encode_ok(picture, 50, 10, false).bytes, library_encoded(picture, 50, 10, false, 2))
        << width << "x" << height;
  }
}

TEST(AvifSettings, EncoderThreadsAreTwiceTheShareWithinTheEncodersLimits) {
  // A share of 0 counts as 1, and the result never drops below 2 threads. 32 doubles to exactly
  // 64, the upper limit, so 33 and 4096 stay there.
  const std::pair<unsigned, int> cases[] = {{0, 2}, {1, 2}, {2, 4}, {5, 10}, {32, 64}, {33, 64}, {4096, 64}};
  for (const auto& [share, threads] : cases) EXPECT_EQ(aom_encoder_threads(share), threads) << share;
}

TEST(AvifEncoder, TheLargestThreadCountIsAccepted) {
  // A machine with more than 64 processors gives a single conversion a share above what the
  // AV1 encoder accepts; the count it then gets must still encode, to the same bytes.
  const Picture picture = solid_picture(PixelKind::Rgb8, 96, 64, {40, 120, 200});
  const std::vector<std::uint8_t> most = library_encoded(picture, 60, 10, false, aom_encoder_threads(4096));
  // Without this, two failed encodes would both give empty vectors and compare equal.
  ASSERT_FALSE(most.empty());
  EXPECT_EQ(most, library_encoded(picture, 60, 10, false, aom_encoder_threads(1)));
  EXPECT_EQ(most, encode_ok(picture, 60, 10, false).bytes);
}

TEST(AvifEncoder, BytesDoNotDependOnTheThreads) {
  // A batch's share of the machine (down to one thread) and a single conversion's whole
  // machine give the same file; at speed 6 the AV1 encoder's single-thread road would not.
  const std::uint32_t cores = processor_count();
  for (const char* fixture : {"avif-planes-photo.pam", "avif-planes-alpha.pam"}) {
    const Picture photo = fixture_picture(fixture);
    const auto whole = encode_avif(photo, 60, 6, false, {}, EncoderThreads::single_job());
    ASSERT_TRUE(whole.ok());
    // One job per core leaves the smallest share, a third of that a middle one. The lower bound of
    // 1 matters on machines with fewer than three cores, where the division gives 0.
    for (const std::uint32_t jobs : {cores, std::max(cores / 3, 1u)}) {
      const auto shared = encode_avif(photo, 60, 6, false, {}, EncoderThreads::for_jobs(jobs));
      ASSERT_TRUE(shared.ok());
      EXPECT_EQ(shared->bytes, whole->bytes) << fixture << " with " << jobs << " jobs";
    }
  }
}

TEST(AvifEncoder, SizeRefusals) {
  const auto empty = encode_avif(Picture(PixelKind::Rgb8, 0, 10), 80, 6, false, {});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(error_user_text(empty.error()), "Cannot encode an empty (0\u00d710) image as AVIF");
  // One pixel past the largest width allowed; the height of 10 shows that one side alone is enough
  // for a refusal.
  const auto wide = encode_avif(Picture(PixelKind::Rgb8, 65536, 10), 80, 6, false, {});
  ASSERT_FALSE(wide.ok());
  EXPECT_EQ(error_user_text(wide.error()),
            "AVIF cannot store images larger than 65535 \u00d7 65535 pixels (this one would be 65536 "
            "\u00d7 10). Choose a smaller size.");
  // The refusal is a single error, not one wrapped in further context.
  EXPECT_EQ(wide.error().chain().size(), 1u);
}

struct InfoCase {
  const char* name;
  const char* fixture;
  bool ten_bit;
  // The depth and alpha fields hold text as avifdec prints it, because the test searches the
  // tool's output for them.
  const char* depth;
  const char* alpha;
};

TEST(AvifEncoder, OutputPropertiesByAvifdec) {
  TempDir dir;
  const InfoCase cases[] = {
      {"8-bit photo", "encode-photo.pam", false, "8", "Absent"},
      {"8-bit photo widened to 10 bits", "encode-photo.pam", true, "10", "Absent"},
      {"16-bit photo at 10 bits", "encode-photo16.pam", true, "10", "Absent"},
      {"16-bit photo reduced to 8 bits", "encode-photo16.pam", false, "8", "Absent"},
      {"transparent", "encode-alpha.pam", false, "8", "Not premultiplied"},
      {"transparent 16-bit at 10 bits", "encode-alpha16.pam", true, "10", "Not premultiplied"},
      {"grey", "encode-grey.pam", false, "8", "Absent"},
  };
  for (const auto& c : cases) {
    const auto path = save(dir.path(), "out.avif", encode_ok(fixture_picture(c.fixture), 80, 8, c.ten_bit).bytes);
    const std::string info = tool_output({"avifdec", "--info", path.string()});
    // The labels include avifdec's padding and must match it exactly. The numeric lines below also
    // include the line break, so that 1 cannot match 13.
    EXPECT_NE(info.find(std::string("Bit Depth      : ") + c.depth), std::string::npos) << c.name << info;
    EXPECT_NE(info.find("Format         : YUV444"), std::string::npos) << c.name;
    EXPECT_NE(info.find("Range          : Full"), std::string::npos) << c.name;
    EXPECT_NE(info.find("Color Primaries: 1\n"), std::string::npos) << c.name;
    EXPECT_NE(info.find("Transfer Char. : 13\n"), std::string::npos) << c.name;
    EXPECT_NE(info.find("Matrix Coeffs. : 6\n"), std::string::npos) << c.name;
    EXPECT_NE(info.find(std::string("Alpha          : ") + c.alpha), std::string::npos) << c.name << info;
  }
}

TEST(AvifEncoder, OpaqueRgbaHasNoAlphaItem) {
  TempDir dir;
  // The picture has an alpha channel, but every sample is 255; the encoder has to look at the
  // values, not just the pixel kind, to leave alpha out.
  const auto path = save(dir.path(), "opaque.avif",
                         encode_ok(solid_picture(PixelKind::Rgba8, 16, 16, {20, 90, 200, 255}), 80, 9, false).bytes);
  EXPECT_NE(tool_output({"avifdec", "--info", path.string()}).find("Alpha          : Absent"), std::string::npos);
}

TEST(AvifEncoder, SpeedsAreClamped) {
  // Kept tiny because speed 1 is very slow.
  const Picture picture = solid_picture(PixelKind::Rgb8, 16, 16, {20, 90, 200});
  EXPECT_EQ(encode_ok(picture, 70, 0, false).bytes, encode_ok(picture, 70, 1, false).bytes);
  EXPECT_EQ(encode_ok(picture, 70, 11, false).bytes, encode_ok(picture, 70, 10, false).bytes);
  EXPECT_EQ(encode_ok(picture, 0, 10, false).bytes, encode_ok(picture, 1, 10, false).bytes);
  EXPECT_EQ(encode_ok(picture, 255, 10, false).bytes, encode_ok(picture, 100, 10, false).bytes);
}

TEST(AvifEncoder, DecodedQualityByReferenceDecoder) {
  TempDir dir;
  struct Case {
    const char* fixture;
    std::uint8_t quality;
    bool ten_bit;
    // Lowest acceptable PSNR in dB against the source fixture. These are floors, not expected
    // values, so a small encoder change does not fail the test.
    double min_psnr;
  };
  const Case cases[] = {
      {"encode-photo.pam", 80, false, 34.0},
      {"encode-photo.pam", 50, false, 30.0},
      {"encode-photo16.pam", 90, true, 38.0},
      {"encode-alpha.pam", 80, false, 30.0},
  };
  for (const auto& c : cases) {
    const auto path = save(dir.path(), "q.avif", encode_ok(fixture_picture(c.fixture), c.quality, 6, c.ten_bit).bytes);
    const auto png = dir / "q.png";
    test::run_process({"avifdec", path.string(), png.string()});
    EXPECT_GT(test::psnr(test::fixture_path(c.fixture), png), c.min_psnr) << c.fixture << int{c.quality};
  }
}

}  // namespace
}  // namespace korvane
