/*
 * Checks how Exif, XMP and ICC data are pulled out of a meta box, first on payloads built in
 * memory and then on files on disk. For Exif and XMP, iinf names the candidate items, iloc says
 * where their bytes lie, and a reader or the idat box supplies them; ICC comes straight from the
 * colour properties. Two outcomes are kept apart: no result means that no meta box could be read,
 * while a result with empty fields means that it held no usable metadata. Tests that fetch item
 * data from outside the box must add it to Source first, since iloc needs the offset.
 */
#include "converter/decode/avif/avif_metadata.h"

#include <gtest/gtest.h>

#include <sstream>

#include "avif_box_builder.h"
#include "converter/decode/avif/isobmff_file.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::Bytes;
using test::box;
using test::full_box;

ByteRangeReader reader_over(const Bytes& source) {
  return [&source](std::uint64_t offset, std::uint64_t length) -> std::optional<ByteBlock> {
    // A range that leaves the buffer gives nothing instead of a shorter block, so an item with a
    // wrong offset counts as unreadable.
    if (offset > source.size() || length > source.size() - offset) return std::nullopt;
    return ByteBlock(source.begin() + static_cast<std::ptrdiff_t>(offset),
                     source.begin() + static_cast<std::ptrdiff_t>(offset + length));
  };
}

// The payload of the first `meta` box.
Bytes meta_payload(const Bytes& meta_box) { return Bytes(meta_box.begin() + 8, meta_box.end()); }

TEST(AvifMetadata, IccIsTheFirstIccColourProperty) {
  // The nclx form carries colour codes and no ICC profile, so it is passed over although it comes
  // first. Of prof and rICC, which both hold a profile, the earlier one wins.
  const Bytes nclx = test::colr("nclx", {0, 1, 0, 13, 0, 6, 0x80});
  const Bytes prof = test::colr("prof", {1, 2, 3});
  const Bytes ric = test::colr("rICC", {4, 5});
  auto items = read_isobmff_meta_items(meta_payload(test::meta({test::iprp({nclx, prof, ric})})), nullptr);
  ASSERT_TRUE(items);
  EXPECT_EQ(items->icc, (ByteBlock{1, 2, 3}));

  items = read_isobmff_meta_items(meta_payload(test::meta({test::iprp({nclx})})), nullptr);
  ASSERT_TRUE(items);
  EXPECT_FALSE(items->icc);
  // A profile property with no bytes after its type is passed over.
  items = read_isobmff_meta_items(meta_payload(test::meta({test::iprp({test::colr("prof", {}), ric})})), nullptr);
  EXPECT_EQ(items->icc, (ByteBlock{4, 5}));
}

// Four bytes are just the version and flags of an empty meta box, which is valid and yields a
// result with no fields set. Three bytes cannot hold even that.
TEST(AvifMetadata, ShortPayloadGivesNothing) {
  EXPECT_FALSE(read_isobmff_meta_items(Bytes{0, 0, 0}, nullptr));
  const auto empty = read_isobmff_meta_items(Bytes{0, 0, 0, 0}, nullptr);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->exif || empty->xmp || empty->icc);
}

// A source of item data: 100 bytes of file, then the given items at the given offsets.
struct Source {
  Bytes bytes = Bytes(100, 0);
  // Returns where data starts, so the size is taken before appending: the first call gives 100.
  std::uint32_t add(const Bytes& data) {
    const auto at = static_cast<std::uint32_t>(bytes.size());
    test::put_bytes(bytes, data);
    return at;
  }
};

TEST(AvifMetadata, ExifSkipsItsOffsetPrefix) {
  Source src;
  // The first four bytes are a big-endian count of the bytes to skip before the TIFF data. Here it
  // is 6, the length of the Exif marker with its two zeros, so the TIFF starts at byte 4 + 6 = 10
  // of the item.
  Bytes exif_item{0, 0, 0, 6, 'E', 'x', 'i', 'f', 0, 0};
  test::put_bytes(exif_item, test::tiny_tiff());
  const auto at = src.add(exif_item);
  const Bytes m = test::meta({test::iinf({test::infe(1, "Exif")}),
                              test::iloc({{1, at, static_cast<std::uint32_t>(exif_item.size())}})});
  const auto items = read_isobmff_meta_items(meta_payload(m), reader_over(src.bytes));
  ASSERT_TRUE(items);
  EXPECT_EQ(items->exif, test::tiny_tiff());
}

TEST(AvifMetadata, BadExifItemLetsALaterOneBeTried) {
  Source src;
  // Item 1 can be read but does not start with a TIFF header. Item 2 asks to skip 9 bytes when 4
  // follow its prefix. Neither may end the search, so the result comes from item 3.
  Bytes not_tiff{0, 0, 0, 0, 'X', 'X', 'X', 'X', 0, 0, 0, 0};
  Bytes offset_too_far{0, 0, 0, 9, 'M', 'M', 0, 0x2A};
  Bytes good{0, 0, 0, 0};
  test::put_bytes(good, test::tiny_tiff());
  const auto a = src.add(not_tiff);
  const auto b = src.add(offset_too_far);
  const auto c = src.add(good);
  const Bytes m = test::meta({test::iinf({test::infe(1, "Exif"), test::infe(2, "Exif"), test::infe(3, "Exif")}),
                              test::iloc({{1, a, 12}, {2, b, 8}, {3, c, static_cast<std::uint32_t>(good.size())}})});
  const auto items = read_isobmff_meta_items(meta_payload(m), reader_over(src.bytes));
  ASSERT_TRUE(items);
  EXPECT_EQ(items->exif, test::tiny_tiff());
}

TEST(AvifMetadata, XmpNeedsTheExactContentType) {
  Source src;
  const Bytes packet{'<', 'x', '/', '>'};
  // Items 1 and 2 point at this text, so accepting a type with a parameter after it, or a
  // different type, would return these bytes and fail the test.
  const auto a = src.add(Bytes{'n', 'o'});
  const auto b = src.add(packet);
  const Bytes m = test::meta({test::iinf({test::infe(1, "mime", "application/rdf+xml; charset=utf-8"),
                                          test::infe(2, "mime", "text/plain"),
                                          test::infe(3, "mime", "application/rdf+xml"),
                                          test::infe(4, "mime", "application/rdf+xml")}),
                              test::iloc({{1, a, 2}, {2, a, 2}, {3, 9999, 4}, {4, b, 4}})});
  // Item 3 cannot be read (past the end): the next candidate is taken.
  const auto items = read_isobmff_meta_items(meta_payload(m), reader_over(src.bytes));
  ASSERT_TRUE(items);
  EXPECT_EQ(items->xmp, packet);
}

TEST(AvifMetadata, ItemsFromIdat) {
  Bytes tiff_item{0, 0, 0, 0};
  test::put_bytes(tiff_item, test::tiny_tiff());
  // The last number in the iloc entry is construction method 1, so offset 0 means the start of
  // idat and the reader may be null.
  const Bytes m = test::meta({test::iinf({test::infe(1, "Exif")}),
                              test::iloc({{1, 0, static_cast<std::uint32_t>(tiff_item.size()), 1}}),
                              box("idat", tiff_item)});
  const auto items = read_isobmff_meta_items(meta_payload(m), nullptr);
  ASSERT_TRUE(items);
  EXPECT_EQ(items->exif, test::tiny_tiff());
}

TEST(AvifMetadata, MalformedIlocMeansNoItems) {
  // After the two bytes of field widths comes a count of 5 with no items behind it. The Exif entry
  // then has no location, but the meta box still gives a result.
  Bytes bad_iloc = full_box("iloc", 0, 0, {0x44, 0, 0, 5});
  const Bytes m = test::meta({test::iinf({test::infe(1, "Exif")}), bad_iloc});
  const auto items = read_isobmff_meta_items(meta_payload(m), nullptr);
  ASSERT_TRUE(items);
  EXPECT_FALSE(items->exif);
}

TEST(AvifMetadata, RealFileFromTheEncoder) {
  const auto items = read_avif_metadata_items(test::fixture_path("avif-meta.avif"));
  ASSERT_TRUE(items);
  EXPECT_EQ(items->exif, test::read_file_bytes(test::fixture_path("avif-meta.exif")));
  EXPECT_EQ(items->xmp, test::read_file_bytes(test::fixture_path("avif-meta.xmp")));
  EXPECT_EQ(items->icc, test::read_file_bytes(test::fixture_path("avif-meta.icc")));

  // This file has a readable meta box without metadata, so the result is present and its fields
  // are empty.
  const auto plain = read_avif_metadata_items(test::fixture_path("avif-8-444.avif"));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->exif || plain->xmp || plain->icc);
}

TEST(AvifMetadata, FilesWithoutAReadableMetaGiveNothing) {
  test::TempDir dir;
  EXPECT_FALSE(read_avif_metadata_items(dir / "missing.avif"));
  test::write_file_bytes(dir / "empty.avif", {});
  EXPECT_FALSE(read_avif_metadata_items(dir / "empty.avif"));
  test::write_file_bytes(dir / "no-meta.avif", test::cat({test::ftyp_avif(), box("mdat", {1, 2})}));
  EXPECT_FALSE(read_avif_metadata_items(dir / "no-meta.avif"));
  // A meta box larger than 16 MiB is not read.
  Bytes huge = test::ftyp_avif();
  // The declared size is 16 MiB + 16, and the 8 header bytes plus 0x01000008 zeros match it
  // exactly. The box is therefore complete in the file, and its size alone is the reason to refuse
  // it.
  test::put_u32(huge, 0x01000010);
  test::put_text(huge, "meta");
  huge.resize(huge.size() + 0x01000008, 0);
  test::write_file_bytes(dir / "huge-meta.avif", huge);
  EXPECT_FALSE(read_avif_metadata_items(dir / "huge-meta.avif"));
  EXPECT_FALSE(read_avif_metadata_items(test::fixture_path("avif-hostile-box-overflow.avif")));
}

TEST(AvifMetadata, TopLevelWalkSkipsManyTinyBoxes) {
  test::TempDir dir;
  Bytes file = test::ftyp_avif();
  // The empty boxes take 200000 * 8 = 1600000 bytes, so the walk may not give up after some number
  // of boxes or bytes. The item data sits in idat, which keeps its offset at 0 however much comes
  // before meta.
  for (int i = 0; i < 200000; ++i) test::put_bytes(file, box("free", {}));
  Bytes tiff_item{0, 0, 0, 0};
  test::put_bytes(tiff_item, test::tiny_tiff());
  test::put_bytes(file, test::meta({test::iinf({test::infe(1, "Exif")}),
                                    test::iloc({{1, 0, static_cast<std::uint32_t>(tiff_item.size()), 1}}),
                                    box("idat", tiff_item)}));
  test::write_file_bytes(dir / "tiny-boxes.avif", file);
  const auto items = read_avif_metadata_items(dir / "tiny-boxes.avif");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->exif, test::tiny_tiff());
}

TEST(AvifMetadata, ReadAtOffsetStaysInsideTheFile) {
  std::stringbuf buf(std::string("0123456789"));
  EXPECT_EQ(read_at_offset(buf, 10, 2, 3), (ByteBlock{'2', '3', '4'}));
  // The range would end at 8 + 3 = 11, past the size of 10. In the next case offset plus length
  // would wrap to 1, so a plain sum would let it through.
  EXPECT_FALSE(read_at_offset(buf, 10, 8, 3));
  EXPECT_FALSE(read_at_offset(buf, 10, ~std::uint64_t{0}, 2));
  EXPECT_FALSE(read_at_offset(buf, 1u << 30, 0, kIsobmffReadLimit + 1));
  // The length taken at open bounds the read even when the file grew since.
  EXPECT_FALSE(read_at_offset(buf, 5, 3, 3));
}

}  // namespace
}  // namespace korvane
