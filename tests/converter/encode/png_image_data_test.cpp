#include "converter/encode/png_image_data.h"

#include <png.h>
#include <zlib.h>

#include <bit>

#include <gtest/gtest.h>

#include "converter/encode/png_encoder.h"
#include "converter/pixels/resize/resize.h"
#include "encode_test_support.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The IDAT chunks of a PNG file joined, and the largest of them.
Bytes idat_of(const Bytes& file, std::size_t* largest = nullptr) {
  Bytes data;
  std::size_t pos = 8;
  while (pos + 12 <= file.size()) {
    const std::uint32_t size = std::uint32_t{file[pos]} << 24 | file[pos + 1] << 16 | file[pos + 2] << 8 | file[pos + 3];
    if (std::string(reinterpret_cast<const char*>(file.data() + pos + 4), 4) == "IDAT") {
      data.insert(data.end(), file.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                  file.begin() + static_cast<std::ptrdiff_t>(pos + 8 + size));
      if (largest != nullptr) *largest = std::max<std::size_t>(*largest, size);
    }
    pos += 12 + std::size_t{size};
  }
  return data;
}

Bytes inflated(const Bytes& zlib_stream) {
  Bytes out;
  z_stream stream{};
  EXPECT_EQ(inflateInit(&stream), Z_OK);
  stream.next_in = const_cast<Bytef*>(zlib_stream.data());
  stream.avail_in = static_cast<uInt>(zlib_stream.size());
  Bytef buffer[65536];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
  }
  EXPECT_EQ(result, Z_STREAM_END) << "the stream does not end where it should, or its checksum is wrong";
  EXPECT_EQ(stream.avail_in, 0u);
  inflateEnd(&stream);
  return out;
}

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The same picture written row by row by libpng with every filter allowed.
Bytes libpng_file(const Picture& picture) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, append, nullptr);
  const int types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  const int depth = bytes_per_sample(picture.kind()) == 2 ? 16 : 8;
  png_set_IHDR(png, info, picture.width(), picture.height(), depth, types[picture.channels() - 1], PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  if (depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  for (std::uint32_t y = 0; y < picture.height(); ++y) png_write_row(png, const_cast<png_bytep>(picture.row(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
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
  out.push_back(std::move(resize_image(test::fixture_picture("encode-photo.pam"), 1000, 800, ResizeAlgorithm::Bicubic)).value());
  out.push_back(std::move(resize_image(test::fixture_picture("encode-alpha16.pam"), 700, 500, ResizeAlgorithm::Bicubic)).value());
  // Drawn, odd width: flat bands (where filters tie), ramps, and noise with varying alpha.
  Picture drawn(PixelKind::Rgba8, 333, 61);
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < drawn.height(); ++y) {
    for (std::uint32_t i = 0; i < drawn.row_bytes(); ++i) {
      noise = noise * 1103515245u + 12345u;
      const std::uint32_t band = (y / 8 + i / 100) % 3;
      drawn.row(y)[i] = static_cast<std::uint8_t>(band == 0 ? 90 : band == 1 ? i + 3 * y : noise >> 24);
    }
  }
  out.push_back(std::move(drawn));
  return out;
}

TEST(PngImageData, RowsAreFilteredAsLibpngFiltersThem) {
  for (const Picture& picture : pictures()) {
    SCOPED_TRACE(std::to_string(picture.width()) + "x" + std::to_string(picture.height()) + " " + pixel_kind_name(picture.kind()));
    const Bytes ours = encoded(picture, 4);
    const Bytes reference = libpng_file(picture);
    const Bytes our_rows = inflated(idat_of(ours));
    ASSERT_EQ(our_rows.size(), (std::size_t{picture.row_bytes()} + 1) * picture.height());
    EXPECT_TRUE(our_rows == inflated(idat_of(reference)));
    // Compressed in segments, the data is hardly larger than libpng's one stream.
    EXPECT_LE(idat_of(ours).size(), idat_of(reference).size() * 1001 / 1000 + 64);
  }
}

TEST(PngImageData, TheBytesDoNotDependOnTheThreads) {
  for (const Picture& picture : pictures()) {
    const Bytes one = encoded(picture, 1);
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
  idat_of(file, &largest_chunk);
  EXPECT_LE(largest_chunk, std::size_t{1} << 20);
  const auto path = test::save(dir.path(), "large.png", file);
  EXPECT_NE(test::tool_output({"pngcheck", path.string()}).find("OK:"), std::string::npos);
  test::write_pam(dir / "large.pam", large);
  EXPECT_GE(test::psnr(dir / "large.pam", path), 1000.0);
}

}  // namespace
}  // namespace korvane
