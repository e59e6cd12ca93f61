/*
 * Checks the box-level parsers on bytes written out by hand, from splitting a buffer into boxes up
 * to joining the data of one item. The helpers put_u8 to put_u64 append fields in order, so the
 * sequence of calls in a test is the layout of the box. Two kinds of failure are kept apart: the
 * box splitter stops at a bad box and keeps what came before, while the iinf, iloc, iref and ipma
 * parsers give no list at all when an entry is cut short. An empty list is a valid answer and
 * differs from no list.
 */
#include "converter/decode/avif/isobmff.h"

#include <gtest/gtest.h>

#include "avif_box_builder.h"

namespace korvane {
namespace {

using test::Bytes;
using test::box;
using test::put_u16;
using test::put_u32;
using test::put_u64;
using test::put_u8;

// A box header takes 8 bytes, 4 for the size and 4 for the type, so 7 is the longest input that
// cannot hold one.
TEST(IsobmffBoxes, SevenBytesSplitIntoNothing) {
  const Bytes bytes(7, 0);
  EXPECT_TRUE(parse_isobmff_boxes(bytes).empty());
}

// The free box takes 8 + 2 = 10 bytes, which puts mdat at offset 10. Its size of 0 means it has no
// stated end, so the 3 bytes left over become its payload.
TEST(IsobmffBoxes, SizeZeroRunsToTheEnd) {
  Bytes bytes = box("free", {1, 2});
  put_u32(bytes, 0);
  test::put_text(bytes, "mdat");
  bytes.insert(bytes.end(), {9, 9, 9});
  const auto boxes = parse_isobmff_boxes(bytes);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].boxType, FourCC("mdat"));
  EXPECT_EQ(boxes[1].payload.size(), 3u);
  EXPECT_EQ(boxes[1].offset, 10u);
}

// A size of 1 says that the real size follows the type as 64 bits. Here 24 counts the whole box: 4
// + 4 + 8 bytes of header and 8 of payload.
TEST(IsobmffBoxes, LargeSizeHasSixteenByteHeader) {
  Bytes bytes;
  put_u32(bytes, 1);
  test::put_text(bytes, "mdat");
  put_u64(bytes, 24);
  bytes.insert(bytes.end(), 8, 0xAB);
  const auto boxes = parse_isobmff_boxes(bytes);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].headerSize, 16u);
  EXPECT_EQ(boxes[0].payload.size(), 8u);
}

struct BadTail {
  const char* name;
  Bytes tail;
  // GoogleTest picks this up by its name and prints the label of a failing case instead of the raw
  // bytes of the struct.
  friend void PrintTo(const BadTail& b, std::ostream* os) { *os << b.name; }
};

class IsobmffBadTail : public ::testing::TestWithParam<BadTail> {};

// A malformed box ends the list; the boxes before it stay.
TEST_P(IsobmffBadTail, EndsTheListKeepingEarlierBoxes) {
  Bytes bytes = test::cat({box("ftyp", {1, 2, 3, 4}), box("free", {})});
  test::put_bytes(bytes, GetParam().tail);
  // The padding makes sizes 7 and 15 fit into the buffer, so they must be refused for being
  // smaller than their header. It would also show up as a further box if parsing went on past the
  // bad one, since four zero bytes read as size 0.
  bytes.insert(bytes.end(), 16, 0);
  const auto boxes = parse_isobmff_boxes(bytes);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].boxType, FourCC("ftyp"));
  EXPECT_EQ(boxes[1].boxType, FourCC("free"));
}

// The 64-bit size is written only for size 1, the value that announces it; with other sizes large
// is ignored.
Bytes header(std::uint32_t size, std::uint64_t large = 0) {
  Bytes b;
  put_u32(b, size);
  test::put_text(b, "mdat");
  if (size == 1) put_u64(b, large);
  return b;
}

// The bad header starts at offset 12 + 8 = 20. Adding an all-ones 64-bit size to 20 would wrap
// round to 19 and look like an end inside the buffer, so the bound has to be checked without that
// sum.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsobmffBadTail,
    ::testing::Values(BadTail{"PastTheEnd", header(1000)}, BadTail{"SmallerThanHeader", header(7)},
                      BadTail{"LargeSmallerThanHeader", header(1, 15)},
                      BadTail{"LargeOverflowing", header(1, ~std::uint64_t{0})},
                      BadTail{"LargePastTheEnd", header(1, std::uint64_t{1} << 40)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsobmffBoxes, LargeSizeHeaderCutShortEndsTheList) {
  Bytes bytes = box("free", {});
  put_u32(bytes, 1);
  test::put_text(bytes, "mdat");
  bytes.insert(bytes.end(), {0, 0, 0});  // only 11 bytes of a 16-byte header
  EXPECT_EQ(parse_isobmff_boxes(bytes).size(), 1u);
}

TEST(IsobmffBoxes, FullBoxHeaderNeedsFourBytes) {
  EXPECT_FALSE(read_full_box_header(Bytes{1, 2, 3}));
  // The first byte is the version, the next three are the flags as one 24-bit number, and the
  // single 7 is left as the body.
  const Bytes payload{2, 0, 0, 5, 7};
  const auto h = read_full_box_header(payload);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->version, 2);
  EXPECT_EQ(h->flags, 5u);
  EXPECT_EQ(h->body.size(), 1u);
}

// A failed read must not move the cursor: after u32 is refused, the same three bytes can still be
// read as one big-endian number. That uses up the input, so even a skip of 1 fails.
TEST(IsobmffCursor, ReadsNothingPastTheEnd) {
  const Bytes bytes{1, 2, 3};
  ByteCursor c(bytes);
  std::uint32_t v = 0;
  EXPECT_FALSE(c.u32(v));
  EXPECT_EQ(c.position(), 0u);
  std::uint64_t n = 0;
  EXPECT_TRUE(c.uint_n(3, n));
  EXPECT_EQ(n, 0x010203u);
  EXPECT_FALSE(c.skip(1));
}

// --- iinf ---

Bytes iinf_payload(const Bytes& entries, std::uint8_t version = 0) {
  // Version and flags take 4 bytes, then the count takes 2 bytes in version 0 and 4 otherwise. The
  // false count of 99 shows that entries are found by walking the boxes.
  Bytes p;
  put_u8(p, version);
  put_u8(p, 0);
  put_u16(p, 0);
  if (version == 0) {
    put_u16(p, 99);  // the count is not used
  } else {
    put_u32(p, 99);
  }
  test::put_bytes(p, entries);
  return p;
}

TEST(IsobmffIinf, ReadsVersionTwoAndThreeEntries) {
  // A version 3 entry has a 32-bit ID, and 70000 would not fit the 16 bits of version 2. A 16-bit
  // field, the type and an empty name follow. The free box among the entries is passed over, so
  // four boxes give three items.
  Bytes v3body;
  put_u32(v3body, 70000);
  put_u16(v3body, 0);
  test::put_text(v3body, "Exif");
  put_u8(v3body, 0);
  const Bytes entries = test::cat({test::infe(1, "av01"), test::infe(2, "mime", "application/rdf+xml"),
                                   test::full_box("infe", 3, 1, v3body), box("free", {})});
  for (std::uint8_t version : {0, 1}) {
    const auto items = parse_iinf_box(iinf_payload(entries, version));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[0].itemId, 1u);
    EXPECT_EQ((*items)[0].itemType, FourCC("av01"));
    EXPECT_FALSE((*items)[0].contentType);
    EXPECT_EQ((*items)[1].contentType, "application/rdf+xml");
    EXPECT_EQ((*items)[2].itemId, 70000u);
    EXPECT_EQ((*items)[2].flags, 1u);
  }
}

// The text runs to the end of the box without its terminator. The entry itself is still listed,
// but without a content type, so half-read text cannot be mistaken for a full one.
TEST(IsobmffIinf, ContentTypeNeedsItsZeroByte) {
  Bytes body;
  put_u16(body, 5);
  put_u16(body, 0);
  test::put_text(body, "mime");
  put_u8(body, 0);
  test::put_text(body, "application/rdf+xml");  // no terminating zero
  const auto items = parse_iinf_box(iinf_payload(test::full_box("infe", 2, 0, body)));
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_FALSE((*items)[0].contentType);
}

TEST(IsobmffIinf, InvalidUtf8ContentTypeIsReplaced) {
  // The byte 0xFF never occurs in UTF-8 and turns into U+FFFD, which is EF BF BD. The literals are
  // split because a hex escape would otherwise take the following b as another digit.
  const auto items = parse_iinf_box(iinf_payload(test::infe(5, "mime", "a\xFF" "b")));
  ASSERT_TRUE(items);
  EXPECT_EQ((*items)[0].contentType, "a\xEF\xBF\xBD" "b");
}

TEST(IsobmffIinf, OtherEntryVersionsAreSkipped) {
  const auto items = parse_iinf_box(iinf_payload(test::full_box("infe", 1, 0, Bytes(20, 0))));
  ASSERT_TRUE(items);
  EXPECT_TRUE(items->empty());
}

// Unlike the box splitter, this parser does not keep earlier entries: the good av01 item is lost
// together with the short one. The short entry has 2 of the 4 type bytes, and the next case has an
// infe payload too small for version and flags.
TEST(IsobmffIinf, ShortEntryDropsTheWholeList) {
  Bytes short_v2 = test::full_box("infe", 2, 0, Bytes{0, 1, 0, 0, 'E', 'x'});  // type cut off
  EXPECT_FALSE(parse_iinf_box(iinf_payload(test::cat({test::infe(1, "av01"), short_v2}))));
  EXPECT_FALSE(parse_iinf_box(iinf_payload(box("infe", {2, 0}))));
  EXPECT_FALSE(parse_iinf_box(Bytes{0, 0, 0}));
  EXPECT_FALSE(parse_iinf_box(Bytes{1, 0, 0, 0, 0, 0}));  // version 1 needs 8 bytes
}

// --- iloc ---

TEST(IsobmffIloc, VersionZeroWithBaseOffset) {
  Bytes p{0, 0, 0, 0};
  // The high half of this byte is the width of extent offsets and the low half the width of
  // lengths, 4 bytes each. The base offset is added to each extent: 1000 + 10 = 1010 and 1000 + 20
  // = 1020.
  put_u8(p, 0x44);
  put_u8(p, 0x40);  // base offset size 4
  put_u16(p, 1);
  put_u16(p, 7);    // item id
  put_u16(p, 0);    // data reference
  put_u32(p, 1000); // base offset
  put_u16(p, 2);    // extents
  put_u32(p, 10);
  put_u32(p, 5);
  put_u32(p, 20);
  put_u32(p, 6);
  const auto items = parse_iloc_box(p);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  const auto& item = (*items)[0];
  EXPECT_EQ(item.itemId, 7u);
  EXPECT_EQ(item.constructionMethod, 0);
  ASSERT_EQ(item.extents.size(), 2u);
  EXPECT_EQ(item.extents[0].offset, 1010u);
  EXPECT_EQ(item.extents[1].offset, 1020u);
  EXPECT_EQ(item.extents[1].length, 6u);
}

// Version 2 has a 32-bit count and 32-bit item IDs, and adds a construction method. With an index
// width of 4, each extent starts with an index; if that were not skipped, 0xDEAD would be read as
// the upper half of the 8-byte offset.
TEST(IsobmffIloc, VersionTwoWithIndexAndEightByteFields) {
  Bytes p{2, 0, 0, 0};
  put_u8(p, 0x88);
  put_u8(p, 0x04);  // index size 4
  put_u32(p, 1);
  put_u32(p, 100000);
  put_u16(p, 1);  // construction method 1
  put_u16(p, 0);
  put_u16(p, 1);
  put_u32(p, 0xDEAD);  // extent index, skipped
  put_u64(p, std::uint64_t{1} << 33);
  put_u64(p, 4);
  const auto items = parse_iloc_box(p);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].itemId, 100000u);
  EXPECT_EQ((*items)[0].constructionMethod, 1);
  EXPECT_EQ((*items)[0].extents[0].offset, std::uint64_t{1} << 33);
}

TEST(IsobmffIloc, MalformedGivesNothing) {
  // Count says two items, only one is there.
  Bytes p{0, 0, 0, 0, 0x44, 0};
  put_u16(p, 2);
  put_u16(p, 1);
  put_u16(p, 0);
  put_u16(p, 1);
  put_u32(p, 0);
  put_u32(p, 4);
  EXPECT_FALSE(parse_iloc_box(p));
  EXPECT_FALSE(parse_iloc_box(Bytes{0, 0, 0, 0, 0x44}));
  EXPECT_FALSE(parse_iloc_box(Bytes{2, 0, 0, 0, 0x44, 0, 0, 0}));  // version 2 needs a 32-bit count
}

// Offsets and base are 8 bytes wide and lengths take none. The base is the largest 64-bit value,
// so adding the extent offset 1 would wrap to 0 and point at the start of the file.
TEST(IsobmffIloc, OffsetSumOverflowGivesNothing) {
  Bytes p{0, 0, 0, 0};
  put_u8(p, 0x80);
  put_u8(p, 0x80);
  put_u16(p, 1);
  put_u16(p, 1);
  put_u16(p, 0);
  put_u64(p, ~std::uint64_t{0});
  put_u16(p, 1);
  put_u64(p, 1);
  EXPECT_FALSE(parse_iloc_box(p));
}

// Fields of size 0 take no bytes: a tiny box must not describe billions of extents.
TEST(IsobmffIloc, ManyEmptyExtentsAreRefused) {
  // Each item costs 10 bytes, so this box of 650 bytes claims 64 * 65535 = 4194240 extents.
  // Running out of input cannot stop the loop here, so the parser needs a limit of its own.
  Bytes p{2, 0, 0, 0, 0x00, 0x00};
  const std::uint32_t items = 64;
  put_u32(p, items);
  for (std::uint32_t i = 0; i < items; ++i) {
    put_u32(p, i + 1);
    put_u16(p, 0);
    put_u16(p, 0);
    put_u16(p, 0xFFFF);  // 65535 extents of zero bytes each
  }
  EXPECT_FALSE(parse_iloc_box(p));
}

TEST(IsobmffIloc, ZeroItemsIsAnEmptyList) {
  Bytes p{0, 0, 0, 0, 0x44, 0, 0, 0};
  const auto items = parse_iloc_box(p);
  ASSERT_TRUE(items);
  EXPECT_TRUE(items->empty());
}

// --- iref, ipma ---

TEST(IsobmffIref, ReadsReferences) {
  EXPECT_FALSE(parse_iref_box(Bytes{}));
  EXPECT_FALSE(parse_iref_box(Bytes{0, 0, 0}));
  EXPECT_EQ(parse_iref_box(Bytes{0, 0, 0, 0})->size(), 0u);
  // Version 1 has 32-bit IDs. One thmb box from item 70000 with two targets comes back as two
  // references that share their fromId.
  Bytes v1 = {1, 0, 0, 0};
  Bytes ref;
  put_u32(ref, 70000);
  put_u16(ref, 2);
  put_u32(ref, 5);
  put_u32(ref, 6);
  test::put_bytes(v1, box("thmb", ref));
  const auto refs = parse_iref_box(v1);
  ASSERT_TRUE(refs);
  ASSERT_EQ(refs->size(), 2u);
  EXPECT_EQ((*refs)[0].fromId, 70000u);
  EXPECT_EQ((*refs)[1].toId, 6u);
  Bytes short_ref = {0, 0, 0, 0};
  test::put_bytes(short_ref, box("auxl", Bytes{0, 1, 0, 2, 0, 3}));  // two targets promised, one given
  EXPECT_FALSE(parse_iref_box(short_ref));
}

TEST(IsobmffIpma, ReadsAssociations) {
  // Version, flags and a 32-bit entry count need 8 bytes: 7 give nothing, 8 with a count of zero
  // give an empty list.
  EXPECT_FALSE(parse_ipma_box(Bytes{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(parse_ipma_box(Bytes{0, 0, 0, 0, 0, 0, 0, 0})->size(), 0u);
  // Version 1 (32-bit IDs), flags bit 0 (15-bit indices).
  Bytes wide = {1, 0, 0, 1, 0, 0, 0, 1};
  put_u32(wide, 66000);
  wide.push_back(2);
  // The top bit marks the property as essential and the lower 15 bits hold the index. The value
  // 300 needs this wide form, since one-byte associations leave 7 bits for it.
  put_u16(wide, 0x8000 | 300);
  put_u16(wide, 2);
  const auto entries = parse_ipma_box(wide);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].itemId, 66000u);
  EXPECT_EQ((*entries)[0].associations[0].index, 300u);
  EXPECT_TRUE((*entries)[0].associations[0].essential);
  EXPECT_EQ((*entries)[0].associations[1].index, 2u);
  EXPECT_FALSE((*entries)[0].associations[1].essential);
  // Version 0, one-byte associations; a count running past the end fails.
  EXPECT_EQ(parse_ipma_box(Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0x83})->at(0).associations[0].index, 3u);
  EXPECT_FALSE(parse_ipma_box(Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 2, 0x83}));
  // Two entries are announced, but the bytes end after item 1 with its zero associations.
  EXPECT_FALSE(parse_ipma_box(Bytes{0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0}));
}

// --- item data ---

ByteRangeReader reader_over(const Bytes& source) {
  // The reader keeps a reference to source, so the buffer must outlive it.
  return [&source](std::uint64_t offset, std::uint64_t length) -> std::optional<ByteBlock> {
    // The length is compared with what remains after offset, because offset + length could wrap
    // for huge values. With 10 bytes and offset 8, a length of 3 is refused as 2 remain.
    if (offset > source.size() || length > source.size() - offset) return std::nullopt;
    return ByteBlock(source.begin() + static_cast<std::ptrdiff_t>(offset),
                     source.begin() + static_cast<std::ptrdiff_t>(offset + length));
  };
}

TEST(IsobmffItemData, JoinsExtentsInOrder) {
  const Bytes source{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // A location holds the item ID, the construction method and then offset and length pairs.
  // Extents are joined as listed, not sorted: 6, 7 come before 1, 2, 3.
  const std::vector<IsobmffItemLocation> locations{{3, 0, {{6, 2}, {1, 3}}}};
  const auto data = read_item_data(locations, std::nullopt, reader_over(source), 3);
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, (ByteBlock{6, 7, 1, 2, 3}));
}

// Construction method 1 counts offsets from the start of the idat payload, so no file reader is
// needed. An extent at 3 of length 2 would end at 5, past the 4 bytes, and without an idat there
// is nothing to read from.
TEST(IsobmffItemData, ReadsFromIdat) {
  const Bytes idat{10, 11, 12, 13};
  const std::vector<IsobmffItemLocation> locations{{1, 1, {{1, 2}}}};
  const auto data = read_item_data(locations, ByteSpan(idat), nullptr, 1);
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, (ByteBlock{11, 12}));
  const std::vector<IsobmffItemLocation> outside{{1, 1, {{3, 2}}}};
  EXPECT_FALSE(read_item_data(outside, ByteSpan(idat), nullptr, 1));
  EXPECT_FALSE(read_item_data(locations, std::nullopt, nullptr, 1));
}

TEST(IsobmffItemData, SizeBoundsAndMethods) {
  const Bytes source(32, 1);
  const auto reader = reader_over(source);
  const std::vector<IsobmffItemLocation> empty{{1, 0, {{0, 0}}}};
  EXPECT_FALSE(read_item_data(empty, std::nullopt, reader, 1));
  const std::vector<IsobmffItemLocation> huge{{1, 0, {{0, kIsobmffReadLimit}, {0, 1}}}};
  EXPECT_FALSE(read_item_data(huge, std::nullopt, reader, 1));
  // These lengths would wrap to a total of 1, which looks small enough, so the sum itself has to
  // be checked as well as the limit.
  const std::vector<IsobmffItemLocation> overflowing{{1, 0, {{0, ~std::uint64_t{0}}, {0, 2}}}};
  EXPECT_FALSE(read_item_data(overflowing, std::nullopt, reader, 1));
  // Bytes 0 to 3 could be read, so it is the method that gets this location refused.
  const std::vector<IsobmffItemLocation> method2{{1, 2, {{0, 4}}}};
  EXPECT_FALSE(read_item_data(method2, std::nullopt, reader, 1));
  const std::vector<IsobmffItemLocation> no_extents{{1, 0, {}}};
  EXPECT_FALSE(read_item_data(no_extents, std::nullopt, reader, 1));
  EXPECT_FALSE(read_item_data(no_extents, std::nullopt, reader, 2));
  const std::vector<IsobmffItemLocation> past_end{{1, 0, {{30, 4}}}};
  EXPECT_FALSE(read_item_data(past_end, std::nullopt, reader, 1));
}

// When an ID occurs twice, the extents are not merged: the result is byte 0 alone, without the 3
// of the second location.
TEST(IsobmffItemData, FirstLocationWithTheIdWins) {
  const Bytes source{0, 1, 2, 3};
  const std::vector<IsobmffItemLocation> locations{{1, 0, {{0, 1}}}, {1, 0, {{3, 1}}}};
  EXPECT_EQ(*read_item_data(locations, std::nullopt, reader_over(source), 1), ByteBlock{0});
}

}  // namespace
}  // namespace korvane
