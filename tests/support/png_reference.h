#pragma once

// libpng's own PNG write path, and the rows a PNG file holds: what the PNG writer's tests
// and its benchmark (bench/png_bench.cpp) hold our writer against. Header-only, without
// GoogleTest, so that the benchmark can use it too.

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <string_view>
#include <vector>

#include "converter/picture/picture.h"

namespace korvane::test {

namespace png_reference_detail {
inline void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
}  // namespace png_reference_detail

// The picture (8 or 16 bits, its own channels) written by libpng row by row, at zlib level 6
// with every filter allowed: libpng filters and compresses by itself. Empty when libpng fails.
inline std::vector<std::uint8_t> libpng_reference_png(const Picture& picture) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, png_reference_detail::append, nullptr);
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

// The IDAT chunks of a PNG file joined (the zlib stream of its rows); `largest` gets the
// size of the largest chunk.
inline std::vector<std::uint8_t> png_idat(const std::vector<std::uint8_t>& file, std::size_t* largest = nullptr) {
  std::vector<std::uint8_t> data;
  std::size_t pos = 8;
  while (pos + 12 <= file.size()) {
    const std::uint32_t size = std::uint32_t{file[pos]} << 24 | file[pos + 1] << 16 | file[pos + 2] << 8 | file[pos + 3];
    if (file.size() - pos - 12 < size) break;
    const auto* chunk = file.data() + pos;
    if (std::string_view(reinterpret_cast<const char*>(chunk + 4), 4) == "IDAT") {
      data.insert(data.end(), chunk + 8, chunk + 8 + size);
      if (largest != nullptr) *largest = std::max<std::size_t>(*largest, size);
    }
    pos += 12 + std::size_t{size};
  }
  return data;
}

// A zlib stream inflated; empty unless it ends where it should with the right checksum.
inline std::vector<std::uint8_t> inflate_zlib(const std::vector<std::uint8_t>& stream) {
  std::vector<std::uint8_t> out;
  z_stream inflater{};
  if (inflateInit(&inflater) != Z_OK) return out;
  inflater.next_in = const_cast<Bytef*>(stream.data());
  inflater.avail_in = static_cast<uInt>(stream.size());
  std::vector<std::uint8_t> buffer(1 << 16);
  int result = Z_OK;
  while (result == Z_OK) {
    inflater.next_out = buffer.data();
    inflater.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&inflater, Z_NO_FLUSH);
    out.insert(out.end(), buffer.begin(), buffer.end() - inflater.avail_out);
  }
  const bool complete = result == Z_STREAM_END && inflater.avail_in == 0;
  inflateEnd(&inflater);
  if (!complete) out.clear();
  return out;
}

}  // namespace korvane::test
