/*
 * Checks two ways of turning a picture by its EXIF orientation, in place and row by row, and the
 * reading and resetting of the orientation entry in EXIF blocks. The picture tests fill a source
 * with samples that depend on position, run one of the two turners and let a shared check look up
 * each source pixel where a separate coordinate formula puts it. The EXIF tests build small blocks
 * byte by byte in either byte order, so a reset can be checked by comparing whole blocks.
 */
#include "converter/decode/orientation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "converter/decode/exif_orientation.h"

namespace korvane {
namespace {

// A picture whose every sample names its pixel: pixel (x, y) holds x * 1000 + y in each of its
// channels (sample types permitting: 8-bit pictures stay small).
Picture numbered(PixelKind kind, std::uint32_t w, std::uint32_t h) {
  Picture p(kind, w, h);
  const std::uint32_t ch = p.channels();
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (std::uint32_t c = 0; c < ch; ++c) {
        const std::size_t i = (std::size_t{y} * w + x) * ch + c;
        // Channel 1 of pixel (2, 3) gets 2 * 16 + 3 + 1 = 36, stored as 36 in 8 bits, 252 in 16
        // bits or 36.5 as a float. The largest 8-bit value in these tests, in the 5 × 71 picture,
        // is 64 + 70 + 2 = 136, so the narrowing cast loses nothing.
        const std::uint32_t v = x * 16 + y + c;
        switch (sample_type(kind)) {
          case SampleType::U8: p.u8()[i] = static_cast<std::uint8_t>(v); break;
          case SampleType::U16: p.u16()[i] = static_cast<std::uint16_t>(v * 7); break;
          case SampleType::F32: p.f32()[i] = static_cast<float>(v) + 0.5f; break;
        }
      }
    }
  }
  return p;
}

// Where source pixel (x, y) of a w × h picture lands, in the EXIF meaning of the orientation.
std::pair<std::uint32_t, std::uint32_t> target(std::uint8_t o, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                                               std::uint32_t h) {
  // With w = 4 and h = 3, orientation 6 sends the top-left pixel (0, 0) to (2, 0), the top-right
  // corner of a picture 3 wide and 4 high. Cases 5 to 8 take the new column from y and the new row
  // from x, which is why their output has its sides exchanged.
  switch (o) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {h - 1 - y, x};
    case 7: return {h - 1 - y, w - 1 - x};
    case 8: return {y, w - 1 - x};
    default: return {x, y};
  }
}

void expect_oriented(const Picture& src, const Picture& out, std::uint8_t o) {
  const std::uint32_t w = src.width(), h = src.height();
  const bool swap = o >= 5 && o <= 8;
  // The sizes are checked first because with wrong sides the position from target could lie
  // outside the output. A failed ASSERT leaves only this helper, so the calling test carries on.
  ASSERT_EQ(out.width(), swap ? h : w);
  ASSERT_EQ(out.height(), swap ? w : h);
  const std::size_t px = std::size_t{src.channels()} * bytes_per_sample(src.kind());
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto [tx, ty] = target(o, x, y, w, h);
      ASSERT_EQ(std::memcmp(src.row(y) + x * px, out.row(ty) + tx * px, px), 0)
          << "orientation " << int(o) << " pixel " << x << "," << y;
    }
  }
}

struct Shape {
  PixelKind kind;
  std::uint32_t w, h;
};

class Orientations : public ::testing::TestWithParam<std::tuple<Shape, int>> {};

TEST_P(Orientations, ApplyMovesEveryPixel) {
  const auto [shape, o] = GetParam();
  const Picture src = numbered(shape.kind, shape.w, shape.h);
  Picture out = src.clone();
  apply_orientation(out, static_cast<std::uint8_t>(o));
  expect_oriented(src, out, static_cast<std::uint8_t>(o));
}

// The row writer gives the same picture for rows arriving top-down or bottom-up, across band
// boundaries (the heights are not multiples of the band).
TEST_P(Orientations, RowWriterMatchesInBothRowOrders) {
  const auto [shape, o] = GetParam();
  const Picture src = numbered(shape.kind, shape.w, shape.h);
  for (const bool bottom_up : {false, true}) {
    const bool swap = o >= 5;
    // The output needs its turned size beforehand, while the writer is given the size of the
    // source.
    Picture out(shape.kind, swap ? shape.h : shape.w, swap ? shape.w : shape.h);
    OrientedRowWriter writer(out, shape.w, shape.h, static_cast<std::uint8_t>(o));
    for (std::uint32_t i = 0; i < shape.h; ++i) {
      const std::uint32_t y = bottom_up ? shape.h - 1 - i : i;
      std::memcpy(writer.row(y), src.row(y), src.row_bytes());
      writer.commit(y);
    }
    // The writer is still alive here, so the last commit must already have put all pixels into the
    // output; a flush in its destructor would come too late.
    expect_oriented(src, out, static_cast<std::uint8_t>(o));
  }
}

// 8 shapes times orientations 1 to 8 give 64 runs of each test. Apart from 1 × 1, no shape is
// square, so sides that were wrongly left unexchanged show up in the size check.
INSTANTIATE_TEST_SUITE_P(Kinds, Orientations,
                         ::testing::Combine(::testing::Values(Shape{PixelKind::L8, 7, 3}, Shape{PixelKind::Rgb8, 5, 71},
                                                              Shape{PixelKind::La16, 70, 33},
                                                              Shape{PixelKind::Rgb16, 3, 2},
                                                              Shape{PixelKind::Rgba8, 1, 1},
                                                              Shape{PixelKind::Rgba16, 4, 65},
                                                              Shape{PixelKind::Rgb32F, 6, 5},
                                                              Shape{PixelKind::Rgba32F, 33, 4}),
                                            ::testing::Range(1, 9)));

TEST(Orientation, OutOfRangeValuesChangeNothing) {
  const Picture src = numbered(PixelKind::Rgb8, 4, 3);
  for (std::uint8_t o : {0, 9, 255}) {
    Picture out = src.clone();
    apply_orientation(out, o);
    // Orientation 1 stands for the identity: same sides, each pixel in its old place.
    expect_oriented(src, out, 1);
  }
}

// EXIF blocks with an orientation entry (tag 0x0112) among others.
ByteBlock exif_block(bool le, std::uint16_t type, std::uint32_t count, std::uint16_t value) {
  ByteBlock b = le ? ByteBlock{'I', 'I', 0x2A, 0, 8, 0, 0, 0} : ByteBlock{'M', 'M', 0, 0x2A, 0, 0, 0, 8};
  auto p16 = [&](std::uint16_t v) {
    if (le) { b.push_back(v & 0xFF); b.push_back(v >> 8); } else { b.push_back(v >> 8); b.push_back(v & 0xFF); }
  };
  auto p32 = [&](std::uint32_t v) {
    if (le) { p16(v & 0xFFFF); p16(v >> 16); } else { p16(v >> 16); p16(v & 0xFFFF); }
  };
  p16(2);
  p16(0x010F); p16(2); p32(4); b.insert(b.end(), {'K', 'v', 'n', 0});
  p16(0x0112); p16(type); p32(count);
  // Short values sit at the start of the 4-byte field. In big-endian order a 16-bit 6 is 00 06 00
  // 00, but a 32-bit 6 is 00 00 00 06.
  if (type == 4) p32(value); else { p16(value); p16(0); }
  p32(0);
  return b;
}

TEST(ExifOrientation, ReadsAndResetsInPlaceInBothByteOrders) {
  for (const bool le : {true, false}) {
    ByteBlock b = exif_block(le, 3, 1, 6);
    EXPECT_EQ(exif_orientation(b), 6);
    ByteBlock expected = exif_block(le, 3, 1, 1);
    EXPECT_TRUE(reset_exif_orientation(b));
    EXPECT_EQ(b, expected);
    EXPECT_EQ(exif_orientation(b), 1);
  }
}

TEST(ExifOrientation, MalformedEntriesAreNeitherUsedNorRewritten) {
  // A LONG value written as 16 bits would corrupt it in big-endian blocks; a count of 3 makes
  // the field an offset.
  for (const auto& b0 : {exif_block(false, 4, 1, 6), exif_block(true, 3, 3, 6)}) {
    ByteBlock b = b0;
    EXPECT_EQ(exif_orientation(b), 0);
    EXPECT_FALSE(reset_exif_orientation(b));
    EXPECT_EQ(b, b0);
  }
}

TEST(ExifOrientation, OutOfRangeIsNoneButStillReset) {
  ByteBlock b = exif_block(true, 3, 1, 9);
  EXPECT_EQ(exif_orientation(b), 0);
  // The entry is well formed and only its value is outside 1 to 8, so the reset still replaces 9
  // with 1.
  reset_exif_orientation(b);
  EXPECT_EQ(b, exif_block(true, 3, 1, 1));
}

TEST(ExifOrientation, TruncatedAndForeignBlocks) {
  ByteBlock b = exif_block(true, 3, 1, 6);
  // The 28 bytes left hold the entry's tag, its type and half of its count, but no value.
  b.resize(b.size() - 10);  // cuts the orientation entry
  EXPECT_EQ(exif_orientation(b), 0);
  EXPECT_FALSE(reset_exif_orientation(b));
  ByteBlock foreign = {'X', 'X', 0x2A, 0, 8, 0, 0, 0, 0, 0};
  EXPECT_EQ(exif_orientation(foreign), 0);
  // The directory offset is 0xFFFFFFFF. Adding 2 to it in 32 bits would wrap round to 1 and pass a
  // careless bounds check.
  ByteBlock far_ifd = {'I', 'I', 0x2A, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(exif_orientation(far_ifd), 0);
}

// The first four bytes are a big-endian offset counted from byte 4, so an offset of 2 puts the
// TIFF header at byte 6. At least the four header bytes must remain there.
TEST(ExifItem, BlockStartsAtTheOffsetAfterTheFirstFourBytes) {
  using Bytes = std::vector<std::uint8_t>;
  const struct {
    const char* name;
    Bytes data;
    std::optional<Bytes> block;
  } cases[] = {
      {"empty", {}, std::nullopt},
      {"header cut short", {0, 0, 0, 0, 'I', 'I', 0x2A}, std::nullopt},
      {"header right after the offset", {0, 0, 0, 0, 'I', 'I', 0x2A, 0}, Bytes{'I', 'I', 0x2A, 0}},
      {"offset skips bytes", {0, 0, 0, 2, 9, 9, 'M', 'M', 0, 0x2A, 1}, Bytes{'M', 'M', 0, 0x2A, 1}},
      {"offset past the data", {0, 0, 0, 2, 'I', 'I', 0x2A, 0}, std::nullopt},
      {"huge offset", {0xFF, 0xFF, 0xFF, 0xFF, 'I', 'I', 0x2A, 0}, std::nullopt},
      {"no TIFF header", {0, 0, 0, 0, 'X', 'X', 0x2A, 0}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(exif_block_from_item(c.data), c.block) << c.name;
}

}  // namespace
}  // namespace korvane
