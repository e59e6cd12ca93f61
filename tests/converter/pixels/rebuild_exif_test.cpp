/*
 * Checks how EXIF blocks are patched for a converted picture, using small blocks laid out by hand.
 * A typical test appends IFDs and data to an ExifBuilder, then fills in the offsets that were
 * unknown when the pointing entry was written. It passes the bytes to rebuild_exif with an output
 * size and an sRGB flag, and reads the result with the same builder, since find must use the same
 * byte order. Offsets noted while building stay valid in the result because the tests expect
 * patching in place, with bytes removed only from the prefix or the tail.
 */
#include "converter/pixels/exif/rebuild_exif.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "exif_block_builder.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ExifBuilder;
using Entry = ExifBuilder::Entry;

// TIFF type codes. A SHORT takes two bytes of the four-byte value field and a LONG fills it, which
// is why a size can change type without moving anything.
constexpr std::uint16_t kShort = 3, kLong = 4, kAscii = 2, kUndefined = 7;

class RebuildExif : public ::testing::TestWithParam<bool> {
 protected:
  // True selects an II block and false an MM block, so each parameterised test runs once per byte
  // order.
  bool le() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, RebuildExif, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "LittleEndian" : "BigEndian"; });

TEST_P(RebuildExif, DropsThePrefixAndKeepsTheByteOrder) {
  ExifBuilder b(le());
  b.add_ifd({{0x010F, kAscii, 4, 0, "Cam"}});
  Bytes with_prefix = {'E', 'x', 'i', 'f', 0, 0};
  with_prefix.insert(with_prefix.end(), b.bytes().begin(), b.bytes().end());
  auto got = rebuild_exif(with_prefix, 10, 10, false);
  ASSERT_TRUE(got);
  // Make is not a patched tag and there is no IFD1, so the result is the builder's block exactly,
  // without the six prefix bytes.
  EXPECT_EQ(*got, b.bytes());
  EXPECT_EQ((*got)[0], le() ? 'I' : 'M');
}

TEST(RebuildExifHeader, BadOrShortHeadersGiveNothing) {
  EXPECT_FALSE(rebuild_exif(Bytes{'I', 'I', 0x2A, 0, 8, 0, 0}, 1, 1, false));  // 7 bytes
  EXPECT_FALSE(rebuild_exif(Bytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0}, 1, 1, false));
  EXPECT_FALSE(rebuild_exif(Bytes{'I', 'I', 0, 0x2A, 8, 0, 0, 0}, 1, 1, false));  // mixed order
  EXPECT_FALSE(rebuild_exif(Bytes{'E', 'x', 'i', 'f', 0, 0}, 1, 1, false));
  EXPECT_FALSE(rebuild_exif(Bytes{}, 1, 1, false));
  // A valid header whose IFD cannot be walked is still returned as it is.
  const Bytes nowhere = {'M', 'M', 0, 0x2A, 0xFF, 0xFF, 0xFF, 0xF0};
  // The first IFD offset is far beyond these eight bytes. An empty optional would not compare
  // equal here, so this also proves that a result is returned.
  EXPECT_EQ(rebuild_exif(nowhere, 1, 1, true), nowhere);
}

TEST_P(RebuildExif, TooManyEntriesLeavesTheBlockUnchanged) {
  ExifBuilder b(le());
  // Any entry that was walked would have its Orientation changed from 6 to 1. Equality with the
  // original bytes therefore shows that the IFD is skipped as a whole, while the prefix is still
  // removed.
  std::vector<Entry> entries(2001, Entry{0x0112, kShort, 1, 6});
  b.add_ifd(entries);
  Bytes with_prefix = {'E', 'x', 'i', 'f', 0, 0};
  with_prefix.insert(with_prefix.end(), b.bytes().begin(), b.bytes().end());
  EXPECT_EQ(rebuild_exif(with_prefix, 5, 5, true), b.bytes());
}

TEST_P(RebuildExif, SizesAndOrientationFollowTheOutput) {
  ExifBuilder b(le());
  const std::uint32_t ifd0 = b.add_ifd({
      {0x0100, kShort, 1, 4000},  // ImageWidth: must widen to LONG
      {0x0101, kShort, 1, 3000},  // ImageLength: stays SHORT
      {0x0112, kShort, 1, 6},     // Orientation
      {0x8769, kLong, 1, 0},      // Exif IFD, pointed below
  });
  const std::uint32_t exif = b.add_ifd({
      {0xA002, kLong, 1, 4000},
      {0xA003, kShort, 1, 3000},
      {0xA001, kShort, 1, 0xFFFF},
  });
  // The Exif IFD is appended after IFD0, so its offset is known only now. Index 3 is the fourth
  // entry, 0x8769.
  b.set_value(ifd0, 3, exif);
  // Junk in the unused half of ImageLength's value field.
  b.set_value(ifd0, 1, le() ? (3000u | 0xABCD0000u) : (3000u << 16 | 0xABCDu));
  auto got = rebuild_exif(b.bytes(), 70000, 300, false);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), b.bytes().size());
  // 70000 exceeds 65535 and cannot stay a SHORT, while 300 can. The LONG fits the same value
  // field, so the block length checked above does not change.
  const auto width = b.find(*got, ifd0, 0x0100);
  EXPECT_EQ(width->type, kLong);
  EXPECT_EQ(width->value, 70000u);
  const auto height = b.find(*got, ifd0, 0x0101);
  EXPECT_EQ(height->type, kShort);
  EXPECT_EQ(height->value, 300u);
  EXPECT_EQ(b.read16(*got, height->value_field + 2), 0);  // the unused half is cleared
  EXPECT_EQ(b.find(*got, ifd0, 0x0112)->value, 1u);
  EXPECT_EQ(b.find(*got, exif, 0xA002)->value, 70000u);
  EXPECT_EQ(b.find(*got, exif, 0xA003)->type, kShort);
  EXPECT_EQ(b.find(*got, exif, 0xA003)->value, 300u);
  EXPECT_EQ(b.find(*got, exif, 0xA001)->value, 0xFFFFu);  // no sRGB conversion: untouched
}

TEST_P(RebuildExif, OnlyCountOneEntriesAreWritten) {
  ExifBuilder b(le());
  // Both tags would be patched if well formed. Here ImageWidth has a count of 2 and Orientation
  // has type UNDEFINED, so neither may be touched.
  const std::uint32_t ifd0 = b.add_ifd({{0x0100, kShort, 2, 0}, {0x0112, kUndefined, 1, 6}});
  const Bytes before = b.bytes();
  EXPECT_EQ(rebuild_exif(before, 99, 99, false), before);
  (void)ifd0;
}

TEST_P(RebuildExif, SrgbConversionMarksColourSpaceAndInteropIndex) {
  for (const bool srgb : {true, false}) {
    ExifBuilder b(le());
    const std::uint32_t ifd0 = b.add_ifd({{0x8769, kLong, 1, 0}});
    // The chain runs from IFD0 through 0x8769 to the Exif IFD, and from there through 0xA005 to
    // the Interop IFD. Both links are needed to reach the index.
    const std::uint32_t exif = b.add_ifd({{0xA001, kShort, 1, 0xFFFF}, {0xA005, kLong, 1, 0}});
    const std::uint32_t interop = b.add_ifd({{0x0001, kAscii, 4, 0, "R03"}});
    b.set_value(ifd0, 0, exif);
    b.set_value(exif, 1, interop);
    auto got = rebuild_exif(b.bytes(), 1, 1, srgb);
    ASSERT_TRUE(got);
    EXPECT_EQ(b.find(*got, exif, 0xA001)->value, srgb ? 1u : 0xFFFFu);
    const std::size_t index = b.find(*got, interop, 0x0001)->value_field;
    // The four-character ASCII value fits inside the entry, so the text is read at the value field
    // itself and not through an offset.
    EXPECT_EQ(std::string(got->begin() + index, got->begin() + index + 3), srgb ? "R98" : "R03");
  }
}

// IFD0, its values, IFD1 and the thumbnail at the very end: the block is cut where IFD1
// starts and IFD0 no longer points to it.
TEST_P(RebuildExif, TrailingThumbnailIsCutOff) {
  ExifBuilder b(le());
  const std::uint32_t ifd0 = b.add_ifd({{0x010F, kAscii, 12, 0}, {0x0112, kShort, 1, 3}});
  // Twelve bytes do not fit in the value field, so the text is appended and the entry gets its
  // offset. It lies before IFD1 and must survive the cut.
  b.set_value(ifd0, 0, b.add_data({'M', 'a', 'k', 'e', 'r', ' ', 'N', 'a', 'm', 'e', '!', 0}));
  const std::uint32_t ifd1 = b.add_ifd({{0x0201, kLong, 1, 0}, {0x0202, kLong, 1, 300}});
  b.set_next(ifd0, ifd1);
  b.set_value(ifd1, 0, b.add_data(Bytes(300, 0xD8)));
  auto got = rebuild_exif(b.bytes(), 1, 1, false);
  ASSERT_TRUE(got);
  // IFD0 takes bytes 8 to 37, the text 38 to 49, IFD1 50 to 79 and the thumbnail 80 to 379. The
  // result must therefore be 50 bytes long.
  EXPECT_EQ(got->size(), ifd1);
  // The next-IFD field comes after the two-byte count and two entries of 12 bytes.
  EXPECT_EQ(b.read32(*got, ifd0 + 2 + 12 * 2), 0u);
  const std::uint32_t make = b.find(*got, ifd0, 0x010F)->value;
  EXPECT_EQ(std::string(got->begin() + make, got->begin() + make + 11), "Maker Name!");
}

// The thumbnail sits before a value still in use: it is zeroed in place and the block keeps
// its length.
TEST_P(RebuildExif, ThumbnailBeforeOtherValuesIsZeroedInPlace) {
  ExifBuilder b(le());
  const std::uint32_t ifd0 = b.add_ifd({{0x010F, kAscii, 12, 0}});
  // This thumbnail is described by the strip tags 0x0111 and 0x0117, not by the JPEG pair 0x0201
  // and 0x0202 used in the other thumbnail tests.
  const std::uint32_t ifd1 = b.add_ifd({{0x0111, kLong, 1, 0}, {0x0117, kShort, 1, 100}});
  b.set_next(ifd0, ifd1);
  const std::uint32_t thumb = b.add_data(Bytes(100, 0xAB));
  b.set_value(ifd1, 0, thumb);
  b.set_value(ifd0, 0, b.add_data({'M', 'a', 'k', 'e', 'r', ' ', 'N', 'a', 'm', 'e', '!', 0}));
  auto got = rebuild_exif(b.bytes(), 1, 1, false);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), b.bytes().size());
  for (std::uint32_t i = 0; i < 100; ++i) {
    ASSERT_EQ((*got)[thumb + i], 0) << i;
  }
  // The last byte is the terminating zero, so the final visible character sits one before it. It
  // shows that zeroing stopped at the end of the thumbnail.
  EXPECT_EQ((*got)[got->size() - 2], '!');
}

// More than 64 bytes that belong to nobody after the thumbnail: nothing is cut.
TEST_P(RebuildExif, StrayBytesAfterTheThumbnailKeepTheLength) {
  ExifBuilder b(le());
  const std::uint32_t ifd0 = b.add_ifd({{0x0112, kShort, 1, 8}});
  const std::uint32_t ifd1 = b.add_ifd({{0x0201, kLong, 1, 0}, {0x0202, kLong, 1, 50}});
  b.set_next(ifd0, ifd1);
  b.set_value(ifd1, 0, b.add_data(Bytes(50, 0xFF)));
  b.add_data(Bytes(65, 0x11));
  auto got = rebuild_exif(b.bytes(), 1, 1, false);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), b.bytes().size());
  ExifBuilder small(le());
  const std::uint32_t s0 = small.add_ifd({{0x0112, kShort, 1, 8}});
  const std::uint32_t s1 = small.add_ifd({{0x0201, kLong, 1, 0}, {0x0202, kLong, 1, 50}});
  small.set_next(s0, s1);
  small.set_value(s1, 0, small.add_data(Bytes(50, 0xFF)));
  // One stray byte fewer than above is still tolerated. IFD1 starts at 26 and the thumbnail ends
  // at 106, so this 170-byte block is cut to 26 while the 171-byte one keeps its length.
  small.add_data(Bytes(64, 0x11));
  auto cut = rebuild_exif(small.bytes(), 1, 1, false);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->size(), s1);
}

TEST_P(RebuildExif, AnIfdIsWalkedOnlyOnce) {
  // IFD0 points to itself as its Exif IFD; walking it as the Exif IFD would turn its
  // (misplaced) ColorSpace into sRGB.
  ExifBuilder b(le());
  const std::uint32_t ifd0 = b.add_ifd({{0x8769, kLong, 1, 0}, {0xA001, kShort, 1, 2}, {0x8825, kLong, 1, 0}});
  b.set_value(ifd0, 0, ifd0);
  b.set_value(ifd0, 2, ifd0);
  b.set_next(ifd0, ifd0);  // and to itself as IFD1
  // The sRGB flag has to be true, as only then would a second walk change the ColorSpace value
  // from 2 to 1.
  auto got = rebuild_exif(b.bytes(), 1, 1, true);
  ASSERT_TRUE(got);
  EXPECT_EQ(b.find(*got, ifd0, 0xA001)->value, 2u);
}

TEST_P(RebuildExif, SubIfdsAreFollowedButNotPatched) {
  ExifBuilder b(le());
  const std::uint32_t ifd0 = b.add_ifd({{0x014A, kLong, 3, 0}});
  const std::uint32_t sub = b.add_ifd({{0x0100, kLong, 1, 640}});
  // Adding no data only aligns the block and gives the offset where the array will start. The
  // resize then reserves room for its three offsets before they are written.
  const std::uint32_t array = b.add_data({});
  b.bytes().resize(array + 12);
  b.set_value(ifd0, 0, array);
  // Offsets: the sub-IFD, one far outside the block, and one whose 4 bytes run past the end.
  auto put = [&](std::size_t pos, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.bytes()[pos + i] = static_cast<std::uint8_t>(v >> (le() ? 8 * i : 24 - 8 * i));
  };
  put(array, sub);
  put(array + 4, 0x7FFFFFF0);
  // The block ends at 56, so this offset is 54. Two bytes remain there, enough for an entry count
  // but not for the next-IFD field.
  put(array + 8, static_cast<std::uint32_t>(b.bytes().size() - 2));
  auto got = rebuild_exif(b.bytes(), 9, 9, true);
  ASSERT_TRUE(got);
  EXPECT_EQ(b.find(*got, sub, 0x0100)->value, 640u);
}

TEST(RebuildExifForPicture, OnlyWithABlockAndMetadataKept) {
  ExifBuilder b(true);
  b.add_ifd({{0xA001, kShort, 1, 2}});
  const std::optional<ByteBlock> exif = b.bytes();
  EXPECT_FALSE(rebuild_exif_for_picture(std::nullopt, false, 4, 4));
  EXPECT_FALSE(rebuild_exif_for_picture(exif, true, 4, 4));
  // ColorSpace starts as 2, so equality with a direct call that passes true shows that the
  // picture's block is marked as sRGB.
  EXPECT_EQ(rebuild_exif_for_picture(exif, false, 4, 4), rebuild_exif(*exif, 4, 4, true));
}

// Damaged blocks never crash and never grow: every byte of a valid block flipped in turn,
// and random damage besides.
TEST_P(RebuildExif, DamagedBlocksAreHandledSafely) {
  ExifBuilder b(le());
  const std::uint32_t ifd0 = b.add_ifd({{0x0100, kShort, 1, 1}, {0x8769, kLong, 1, 0}, {0x014A, kLong, 2, 0}});
  const std::uint32_t exif = b.add_ifd({{0xA005, kLong, 1, 0}, {0xA002, kShort, 1, 5}});
  const std::uint32_t interop = b.add_ifd({{0x0001, kAscii, 4, 0, "R03"}});
  const std::uint32_t ifd1 = b.add_ifd({{0x0201, kLong, 1, 0}, {0x0202, kLong, 1, 20}});
  b.set_value(ifd0, 1, exif);
  // With a count of 2 the value is the offset of an array, so the first eight bytes of the Exif
  // IFD are read as two sub-IFD offsets. Even the undamaged block thus contains overlapping
  // structures.
  b.set_value(ifd0, 2, exif);
  b.set_value(exif, 0, interop);
  b.set_next(ifd0, ifd1);
  b.set_value(ifd1, 0, b.add_data(Bytes(20, 0xD8)));
  const Bytes valid = b.bytes();
  std::mt19937 random(7);
  // The first rounds flip one bit each: round 10 flips bit 2 of byte 1. The 2000 rounds after them
  // overwrite four random positions, and about a third of those also shorten the block, keeping at
  // least its eight header bytes.
  for (std::size_t i = 0; i < valid.size() * 8 + 2000; ++i) {
    Bytes damaged = valid;
    if (i < valid.size() * 8) {
      damaged[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
    } else {
      for (int k = 0; k < 4; ++k) damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
      if (i % 3 == 0) damaged.resize(8 + random() % (damaged.size() - 8));
    }
    // A width above 65535 makes SHORT width entries widen to LONG, so that path meets damaged
    // entries too. An empty result is acceptable, for instance when the header was hit.
    auto got = rebuild_exif(damaged, 123456, 7, true);
    if (got) {
      EXPECT_LE(got->size(), damaged.size());
    }
  }
}

}  // namespace
}  // namespace korvane
