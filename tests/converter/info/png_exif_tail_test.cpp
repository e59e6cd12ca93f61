// The eXIf chunk behind a PNG's image data, found by walking the chunk headers.
#include <gtest/gtest.h>

#include <string>

#include "converter/info/png_exif_tail.h"
#include "info_test_support.h"
#include "support/picture_bytes.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Assembles small PNG files from chunks and asks png_trailing_exif_orientation for the orientation
// stored behind the image data. The cases vary the order, the checksums and the end of the file,
// and 0 means that no orientation was found there.
Bytes chunk(const std::string& type, const Bytes& data, bool good_crc = true) {
  return test::bytes::png_chunk(type, data, good_crc);
}

// A little-endian TIFF block whose first directory holds only the orientation.
Bytes tiff_orientation(std::uint8_t orientation) {
  // The directory has one entry: tag 0x0112, type 3 (a 16-bit number), count 1, then the value,
  // whose low byte sits at offset 18.
  return {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0};
}

// Adds only the signature, so a case can leave out chunks or put them in an odd order.
Bytes png(std::initializer_list<Bytes> chunks) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// n must not exceed the size, or the unsigned subtraction wraps. Cutting 6 bytes takes the four
// checksum bytes and the last two data bytes of the final chunk.
Bytes cut_tail(Bytes bytes, std::size_t n) {
  bytes.resize(bytes.size() - n);
  return bytes;
}

TEST(PngExifTail, FirstIntactChunkBehindTheImageData) {
  const Bytes ihdr = chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
  const Bytes idat = chunk("IDAT", Bytes(5000, 0x11));
  const Bytes iend = chunk("IEND", {});
  const Bytes exif6 = chunk("eXIf", tiff_orientation(6));
  const Bytes exif8 = chunk("eXIf", tiff_orientation(8));
  const Bytes text = chunk("tEXt", {'a', 0, 'b'});
  // An intact eXIf chunk does not count until IEND is reached, and one before the data makes the
  // answer 0 even when another follows behind. A chunk with a bad checksum is skipped and the next
  // one is used.
  const struct {
    const char* name;
    Bytes file;
    std::uint8_t orientation;
  } cases[] = {
      {"behind the data", png({ihdr, idat, idat, text, exif6, iend}), 6},
      {"first of two", png({ihdr, idat, exif8, exif6, iend}), 8},
      {"bad checksum is dropped", png({ihdr, idat, chunk("eXIf", tiff_orientation(6), false), exif8, iend}), 8},
      {"before the data belongs to the header", png({ihdr, exif8, idat, exif6, iend}), 0},
      {"no TIFF mark", png({ihdr, idat, chunk("eXIf", {'E', 'x', 'i', 'f', 0, 0, 'I', 'I'}), iend}), 0},
      {"tail cut before IEND", png({ihdr, idat, exif6, text}), 0},
      {"tail cut inside eXIf", cut_tail(png({ihdr, idat, exif6}), 6), 0},
      {"no eXIf", png({ihdr, idat, text, iend}), 0},
      {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, 0},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file_bytes(dir / "x.png", c.file);
    EXPECT_EQ(png_trailing_exif_orientation(dir / "x.png"), c.orientation);
  }
}

}  // namespace
}  // namespace korvane
