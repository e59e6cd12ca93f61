/*
 * Checks that the project's own RGB to YUV import gives the same planes, sample for sample, as two
 * libwebp routes: the direct YUV import, and the ARGB import followed by a conversion. Each route
 * fills a WebPPicture, whose planes are copied out without strides into a value that compares with
 * ==. The inputs are fixture photographs, small crops, seeded random pixels and colour ramps. The
 * last test compares whole encoded files instead of planes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <webp/encode.h>

#include "converter/encode/encoded_output.h"
#include "converter/encode/webp_encoder.h"
#include "converter/encode/webp_yuv_import.h"
#include "encode_test_support.h"

namespace korvane {
namespace {

using test::fixture_picture;

// A WebPPicture's planes, copied out row by row (strides dropped).
struct Planes {
  int colorspace = -1;
  std::vector<std::uint8_t> y, u, v, a;
  bool operator==(const Planes&) const = default;
};

std::vector<std::uint8_t> plane(const std::uint8_t* data, int stride, int width, int height) {
  std::vector<std::uint8_t> out;
  // A plane the picture does not have becomes an empty vector, so its absence takes part in the
  // comparison too.
  if (data == nullptr) return out;
  // Only the first width bytes of a row are kept, because the padding up to the stride may differ
  // between routes without meaning anything.
  for (int row = 0; row < height; ++row) out.insert(out.end(), data + row * stride, data + row * stride + width);
  return out;
}

Planes planes_of(const WebPPicture& p) {
  Planes out;
  out.colorspace = p.colorspace;
  // Chroma sides round up, so an odd side keeps a sample for its last column or row: 5x4 pixels
  // give 3x2 chroma samples, and 1x1 gives 1x1.
  const int uv_w = (p.width + 1) / 2, uv_h = (p.height + 1) / 2;
  out.y = plane(p.y, p.y_stride, p.width, p.height);
  out.u = plane(p.u, p.uv_stride, uv_w, uv_h);
  out.v = plane(p.v, p.uv_stride, uv_w, uv_h);
  if (p.colorspace & WEBP_CSP_ALPHA_BIT) out.a = plane(p.a, p.a_stride, p.width, p.height);
  return out;
}

// The rows are handed over as tightly packed one-byte samples, so an RGB row of 37 pixels has a
// stride of 111. A channel count other than 4 is read as RGB. The result is libwebp's own, zero on
// failure.
int import_with_libwebp(WebPPicture& pic, const Picture& picture) {
  const int channels = static_cast<int>(picture.channels());
  const int stride = channels * static_cast<int>(picture.width());
  return channels == 4 ? WebPPictureImportRGBA(&pic, picture.u8(), stride) : WebPPictureImportRGB(&pic, picture.u8(), stride);
}

enum class Route {
  LibwebpYuv,   // WebPPictureImportRGB(A) on a picture without ARGB
  LibwebpArgb,  // the ARGB import, then the conversion WebPEncode makes of it
  Own,
};

// Runs one import route and returns its planes. Failures are recorded with EXPECT, which does not
// return early, so the picture is still freed. The thread count matters to the Own route alone.
Planes yuv_planes(const Picture& picture, Route route, unsigned threads = 8) {
  WebPPicture pic;
  EXPECT_TRUE(WebPPictureInit(&pic));
  pic.width = static_cast<int>(picture.width());
  pic.height = static_cast<int>(picture.height());
  bool ok = false;
  switch (route) {
    case Route::LibwebpYuv:
      // This has to be set before the import, because libwebp reads it there to choose between
      // filling YUV planes and an ARGB buffer.
      pic.use_argb = 0;
      ok = import_with_libwebp(pic, picture) != 0;
      break;
    case Route::LibwebpArgb:
      pic.use_argb = 1;
      ok = import_with_libwebp(pic, picture) != 0 && WebPPictureARGBToYUVA(&pic, WEBP_YUV420) != 0;
      break;
    case Route::Own:
      // The own import is told whether the picture has transparency, while libwebp's routes find
      // that out from the samples themselves.
      ok = import_rgb_to_webp_yuv(pic, picture.u8(), picture.channels(), picture.row_bytes(),
                                  image_has_transparency(picture), threads);
      break;
  }
  EXPECT_TRUE(ok);
  // The planes are copied before WebPPictureFree, which releases the memory they point into.
  Planes out = planes_of(pic);
  WebPPictureFree(&pic);
  return out;
}

// The planes written into freshly allocated ones filled with `poison` first, so a sample
// left unwritten shows.
Planes written_planes(const Picture& picture, int colorspace, std::uint8_t poison, unsigned threads) {
  WebPPicture pic;
  EXPECT_TRUE(WebPPictureInit(&pic));
  pic.width = static_cast<int>(picture.width());
  pic.height = static_cast<int>(picture.height());
  // The colorspace must be set before WebPPictureAlloc, which adds an alpha plane only when the
  // alpha bit is present. WebPPictureInit leaves use_argb at 0, so YUV planes are allocated.
  pic.colorspace = static_cast<WebPEncCSP>(colorspace);
  EXPECT_TRUE(WebPPictureAlloc(&pic));
  const int uv_h = (pic.height + 1) / 2;
  std::fill_n(pic.y, static_cast<std::size_t>(pic.y_stride) * pic.height, poison);
  std::fill_n(pic.u, static_cast<std::size_t>(pic.uv_stride) * uv_h, poison);
  std::fill_n(pic.v, static_cast<std::size_t>(pic.uv_stride) * uv_h, poison);
  if (pic.a != nullptr) std::fill_n(pic.a, static_cast<std::size_t>(pic.a_stride) * pic.height, poison);
  write_webp_yuv_planes(pic, picture.u8(), picture.channels(), picture.row_bytes(), threads);
  Planes out = planes_of(pic);
  WebPPictureFree(&pic);
  return out;
}

// The direct YUV import is the reference for the other routes. Its colorspace also tells
// written_planes whether to allocate an alpha plane, so the plane writer works on the same layout.
void expect_same_as_libwebp(const Picture& picture, const std::string& name) {
  SCOPED_TRACE(name + " " + std::to_string(picture.width()) + "x" + std::to_string(picture.height()));
  const Planes reference = yuv_planes(picture, Route::LibwebpYuv);
  EXPECT_EQ(yuv_planes(picture, Route::LibwebpArgb), reference);
  EXPECT_EQ(yuv_planes(picture, Route::Own), reference);
  // With 64 threads a 1x1 picture has far more threads than rows, so the way the work is split
  // must cope with that.
  for (unsigned threads : {1u, 3u, 64u}) {
    // Two fills are needed because a correct sample may equal one of them: an unwritten sample
    // that should be 0 passes with 0x00 but fails with 0xff.
    for (std::uint8_t poison : {0x00, 0xff}) {
      EXPECT_TRUE(written_planes(picture, reference.colorspace, poison, threads) == reference)
          << threads << " threads, poison " << int{poison};
    }
  }
}

// The part of `picture` at (x, y) of the given size.
Picture crop(const Picture& picture, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  Picture out(picture.kind(), width, height);
  const std::size_t pixel = picture.channels();
  for (std::uint32_t row = 0; row < height; ++row) {
    // x counts pixels, so it is scaled by the channel count: x = 7 in an RGB picture starts 21
    // bytes into the row. The caller keeps the rectangle inside the source.
    const std::uint8_t* from = picture.row(y + row) + pixel * x;
    std::copy(from, from + pixel * width, out.row(row));
  }
  return out;
}

// The fixed seed gives the same pixels on every run, so a failure can be repeated. mixed_alpha is
// for four-channel pictures, as it rewrites every fourth byte from byte 3 on.
Picture random_picture(PixelKind kind, std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                       bool mixed_alpha = false) {
  Picture out(kind, width, height);
  std::mt19937 rng(seed);
  const std::size_t samples = out.byte_size();
  for (std::size_t i = 0; i < samples; ++i) out.u8()[i] = static_cast<std::uint8_t>(rng());
  if (mixed_alpha) {
    // A quarter fully transparent and a quarter opaque, so blocks of every kind occur: opaque,
    // transparent, and each weighted total in between.
    for (std::size_t i = 3; i < samples; i += 4) {
      // Picks 2 and 3 leave the random alpha as it is, so about half the pixels can have any
      // level.
      const std::uint32_t pick = rng() % 4;
      if (pick == 0) out.u8()[i] = 0;
      if (pick == 1) out.u8()[i] = 255;
    }
  }
  return out;
}

TEST(WebpYuvImport, RealPhotographsGiveLibwebpsPlanes) {
  for (const char* name : {"webp-yuv-sunset.pam", "webp-yuv-sunset-odd.pam", "webp-yuv-meadow.pam",
                           "webp-yuv-badge.pam", "webp-yuv-meadow-disc.pam"}) {
    expect_same_as_libwebp(fixture_picture(name), name);
  }
}

TEST(WebpYuvImport, OddAndTinySizesGiveLibwebpsPlanes) {
  const Picture photo = fixture_picture("webp-yuv-sunset-odd.pam");
  const Picture disc = fixture_picture("webp-yuv-meadow-disc.pam");
  // An odd side leaves edge chroma samples that cover fewer than four real pixels; 33x17, for
  // example, has 17x9 chroma samples.
  for (auto [w, h] : {std::pair{1u, 1u}, {1u, 2u}, {2u, 1u}, {1u, 9u}, {9u, 1u}, {2u, 2u}, {3u, 3u}, {5u, 4u},
                      {4u, 5u}, {33u, 17u}, {130u, 129u}}) {
    expect_same_as_libwebp(crop(photo, 7, 5, w, h), "photo crop");
    // Subtracting the size makes each crop end just before column 333 and row 251: 130x129 starts
    // at (203, 122) and 1x1 at (332, 250).
    expect_same_as_libwebp(crop(disc, 333 - w, 251 - h, w, h), "transparent crop");
  }
}

TEST(WebpYuvImport, DenseColourSamplesGiveLibwebpsPlanes) {
  // Random samples reach every level of the gamma tables and blocks of unrelated colours.
  expect_same_as_libwebp(random_picture(PixelKind::Rgb8, 259, 131, 1), "random rgb");
  expect_same_as_libwebp(random_picture(PixelKind::Rgba8, 257, 133, 2, true), "random rgba");
  expect_same_as_libwebp(random_picture(PixelKind::Rgba8, 256, 256, 3), "random alpha");
  // Every pair of levels side by side, and grey ramps: the extremes of the chroma clipping.
  Picture ramps(PixelKind::Rgb8, 512, 256);
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 512; ++x) {
      std::uint8_t* p = ramps.row(y) + 3 * x;
      // Columns 2k and 2k + 1 share the red level k, while green and blue swap their sources
      // between them. At y = 5, x = 20 gives (10, 250, 5) and x = 21 gives (10, 5, 10). Odd
      // columns are grey where y equals k.
      p[0] = static_cast<std::uint8_t>(x / 2);
      p[1] = static_cast<std::uint8_t>(x % 2 ? y : 255 - y);
      p[2] = static_cast<std::uint8_t>(x % 2 ? x / 2 : y);
    }
  }
  expect_same_as_libwebp(ramps, "ramps");
}

TEST(WebpYuvImport, OpaqueRgbaHasNoAlphaPlaneAndOneTransparentPixelMakesOne) {
  Picture rgba = random_picture(PixelKind::Rgba8, 37, 21, 4);
  for (std::size_t i = 3; i < rgba.byte_size(); i += 4) rgba.u8()[i] = 255;
  Planes opaque = yuv_planes(rgba, Route::Own);
  EXPECT_EQ(opaque.colorspace, WEBP_YUV420);
  EXPECT_TRUE(opaque.a.empty());
  // The last pixel: the last odd row and column.
  rgba.u8()[rgba.byte_size() - 1] = 254;
  // 254 is the smallest step away from opaque, so a check that missed the odd last row or column,
  // or rounded nearly opaque up to opaque, would fail here.
  const Planes one = yuv_planes(rgba, Route::Own);
  EXPECT_EQ(one.colorspace, WEBP_YUV420A);
  EXPECT_EQ(one, yuv_planes(rgba, Route::LibwebpYuv));
  EXPECT_EQ(one.a.back(), 254);
}

// The lossy file as libwebp makes it through its ARGB import: the plain call sequence with
// the picture holding ARGB samples.
std::vector<std::uint8_t> argb_route_file(const Picture& picture, float quality) {
  WebPConfig config;
  EXPECT_TRUE(WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f));
  // Replaces the 75 given to the preset. Files are compared byte for byte, so the settings here
  // must lead to the same output as those of encode_webp.
  config.quality = quality;
  config.alpha_compression = 1;
  WebPPicture pic;
  EXPECT_TRUE(WebPPictureInit(&pic));
  // The config is not lossless, so WebPEncode converts these ARGB samples to YUV itself.
  pic.use_argb = 1;
  pic.width = static_cast<int>(picture.width());
  pic.height = static_cast<int>(picture.height());
  EXPECT_TRUE(import_with_libwebp(pic, picture));
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  // WebPEncode delivers its bytes through this callback, which finds the memory writer in
  // custom_ptr, so both must be set before encoding.
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;
  EXPECT_TRUE(WebPEncode(&config, &pic));
  // The bytes are copied out before WebPMemoryWriterClear frees the writer's buffer.
  std::vector<std::uint8_t> file(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&pic);
  return file;
}

TEST(WebpYuvImport, LossyFilesEqualTheArgbRoutesOnRealPhotographs) {
  struct Case {
    const char* name;
    std::uint8_t quality;
  };
  for (const Case& c : {Case{"webp-yuv-sunset.pam", 80}, Case{"webp-yuv-sunset-odd.pam", 100},
                        Case{"webp-yuv-meadow-disc.pam", 80}, Case{"webp-yuv-badge.pam", 30}}) {
    SCOPED_TRACE(c.name);
    const Picture picture = fixture_picture(c.name);
    const std::vector<std::uint8_t> reference = argb_route_file(picture, c.quality);
    // The file must not depend on how many threads an encoder gets, so it is made once for a
    // single job and once for 1048576 jobs.
    for (EncoderThreads threads : {EncoderThreads::single_job(), EncoderThreads::for_jobs(1u << 20)}) {
      const Result<EncodedOutput> encoded = encode_webp(picture, c.quality, false, {}, threads);
      ASSERT_TRUE(encoded.ok());
      EXPECT_TRUE(encoded->bytes == reference) << threads.per_encoder() << " threads";
    }
  }
}

}  // namespace
}  // namespace korvane
