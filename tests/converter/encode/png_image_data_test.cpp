/*
 * Compares the PNG image data written in parallel segments with what libpng produces from the same
 * pictures. Each test takes its input from pictures(), which builds an identical list on each
 * call, and encodes it with a chosen number of threads. The IDAT data is then inflated and
 * compared row by row with the reference, compared between thread counts, or checked as a complete
 * file by outside tools. The order of the list matters, since one test picks its large picture by
 * index.
 */
#include "converter/encode/png_image_data.h"

#include <gtest/gtest.h>

#include "converter/encode/png_encoder.h"
#include "converter/pixels/resize/resize.h"
#include "encode_test_support.h"
#include "support/png_reference.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::libpng_reference_png;
using test::png_idat;

// The rows of a zlib stream; the stream must end where it should, with the right checksum.
Bytes inflated(const Bytes& zlib_stream) {
  // An empty result can stand for failure because even a one-pixel picture inflates to a filter
  // byte and a sample.
  Bytes rows = test::inflate_zlib(zlib_stream);
  EXPECT_FALSE(rows.empty()) << "the stream does not end where it should, or its checksum is wrong";
  return rows;
}

Bytes encoded(const Picture& picture, unsigned threads) {
  auto out = encode_png(picture, {}, threads);
  EXPECT_TRUE(out.ok());
  return out.ok() ? out->bytes : Bytes{};
}

// Small fixture pictures and enlarged ones that span many segments, 8 and 16 bits.
std::vector<Picture> pictures() {
  std::vector<Picture> out;
  for (const char* name : {"encode-photo.pam", "encode-photo16.pam", "encode-grey-alpha.pam", "encode-alpha16.pam"}) {
    out.push_back(test::fixture_picture(name));
  }
  // This must stay the fifth entry: ManySegmentsMakeAValidFile takes it as all[4] and needs it to
  // span more than four segments.
  out.push_back(std::move(resize_image(test::fixture_picture("encode-photo.pam"), 1000, 800, ResizeAlgorithm::Bicubic)).value());
  out.push_back(std::move(resize_image(test::fixture_picture("encode-alpha16.pam"), 700, 500, ResizeAlgorithm::Bicubic)).value());
  // Drawn, odd width: flat bands (where filters tie), ramps, and noise with varying alpha.
  Picture drawn(PixelKind::Rgba8, 333, 61);
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < drawn.height(); ++y) {
    for (std::uint32_t i = 0; i < drawn.row_bytes(); ++i) {
      // A fixed seed and wrapping unsigned arithmetic give the same noise in each run. The top
      // byte is used because the low bits of such a generator repeat after short periods.
      noise = noise * 1103515245u + 12345u;
      // Here i counts bytes, not pixels, so alpha varies too. In row 0, bytes 0 to 99 are flat,
      // 100 to 199 a ramp starting at 103, and 200 to 299 noise; eight rows further down the
      // pattern moves on by one band.
      const std::uint32_t band = (y / 8 + i / 100) % 3;
      drawn.row(y)[i] = static_cast<std::uint8_t>(band == 0 ? 90 : band == 1 ? i + 3 * y : noise >> 24);
    }
  }
  out.push_back(std::move(drawn));
  // Every kind the writer stores, at one pixel, one column, one row and a small odd size.
  for (const PixelKind kind : {PixelKind::L8, PixelKind::La8, PixelKind::Rgb8, PixelKind::Rgba8, PixelKind::L16,
                               PixelKind::La16, PixelKind::Rgb16, PixelKind::Rgba16}) {
    for (const auto& [width, height] : {std::pair{1u, 1u}, std::pair{1u, 9u}, std::pair{13u, 1u}, std::pair{7u, 5u}}) {
      Picture small(kind, width, height);
      for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t i = 0; i < small.row_bytes(); ++i) {
          noise = noise * 1103515245u + 12345u;
          small.row(y)[i] = static_cast<std::uint8_t>(noise >> 24);
        }
      }
      out.push_back(std::move(small));
    }
  }
  return out;
}

TEST(PngImageData, RowsAreFilteredAsLibpngFiltersThem) {
  for (const Picture& picture : pictures()) {
    SCOPED_TRACE(std::to_string(picture.width()) + "x" + std::to_string(picture.height()) + " " + pixel_kind_name(picture.kind()));
    const Bytes ours = encoded(picture, 4);
    const Bytes reference = libpng_reference_png(picture);
    const Bytes our_rows = inflated(png_idat(ours));
    // Each stored row is its samples plus one leading filter byte. The size only fits if no
    // channel was dropped, so a picture with alpha in the list needs at least one pixel that is
    // not opaque.
    ASSERT_EQ(our_rows.size(), (std::size_t{picture.row_bytes()} + 1) * picture.height());
    EXPECT_TRUE(our_rows == inflated(png_idat(reference)));
    // Compressed in segments, the data is hardly larger than libpng's one stream.
    EXPECT_LE(png_idat(ours).size(), png_idat(reference).size() * 1001 / 1000 + 64);
  }
}

TEST(PngImageData, TheBytesDoNotDependOnTheThreads) {
  for (const Picture& picture : pictures()) {
    const Bytes one = encoded(picture, 1);
    // Both counts exceed the rows of the smallest pictures, so having more threads than work is
    // covered as well.
    for (const unsigned threads : {3u, 32u}) EXPECT_TRUE(encoded(picture, threads) == one) << threads;
  }
}

TEST(PngImageData, ManySegmentsMakeAValidFile) {
  test::TempDir dir;
  const std::vector<Picture> all = pictures();
  const Picture& large = all[4];
  ASSERT_GT(large.byte_size(), 4 * kPngSegmentBytes);
  std::size_t largest_chunk = 0;
  const Bytes file = encoded(large, 8);
  // Only the largest chunk size is wanted here, so the returned data is ignored.
  png_idat(file, &largest_chunk);
  EXPECT_LE(largest_chunk, std::size_t{1} << 20);
  const auto path = test::save(dir.path(), "large.png", file);
  EXPECT_NE(test::tool_output({"pngcheck", path.string()}).find("OK:"), std::string::npos);
  test::write_pam(dir / "large.pam", large);
  EXPECT_GE(test::psnr(dir / "large.pam", path), 1000.0);
}

}  // namespace
}  // namespace korvane
