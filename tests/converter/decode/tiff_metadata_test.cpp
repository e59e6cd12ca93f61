/*
 * Checks how an EXIF block is rebuilt from the directories of a TIFF file and how a lighter probe
 * reports which metadata tags exist. The tests compose TIFF files in memory, write them to a
 * temporary folder and read the rebuilt block back with two small helpers that know only the
 * directory layout. Subdirectories have to be added before the directory that points to them, as
 * their offsets are known only then, and the header is pointed at the main directory last. Further
 * tests cover the limits on entries, value sizes and total size.
 */
#include "converter/decode/tiff_metadata.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace korvane {
namespace {

using test::TempDir;

struct Entry {
  std::uint16_t tag, type;
  // Counts values, not bytes, and is written as given, so a test has to keep it in step with the
  // value itself.
  std::uint32_t count;
  ByteBlock value;  // count × type size bytes, in the file's byte order
};

// Writes TIFF files directory by directory: each directory goes at the end, its long values
// right after it.
class TiffWriter {
 public:
  explicit TiffWriter(bool le) : le_(le) {
    // Bytes 4 to 7, the offset of the first directory, stay zero until set_first_ifd fills them
    // in.
    data_ = le ? ByteBlock{'I', 'I', 0x2A, 0, 0, 0, 0, 0} : ByteBlock{'M', 'M', 0, 0x2A, 0, 0, 0, 0};
  }
  ByteBlock u16(std::uint16_t v) const { return le_ ? ByteBlock{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)} : ByteBlock{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
  // Both the order of the halves and the bytes within each half follow the byte order: 0x01020304
  // becomes 04 03 02 01 or 01 02 03 04.
  ByteBlock u32(std::uint32_t v) const {
    ByteBlock hi = u16(static_cast<std::uint16_t>(v >> 16)), lo = u16(static_cast<std::uint16_t>(v));
    ByteBlock out = le_ ? lo : hi;
    const ByteBlock& second = le_ ? hi : lo;
    out.insert(out.end(), second.begin(), second.end());
    return out;
  }
  static ByteBlock ascii(std::string_view s) {
    ByteBlock b(s.begin(), s.end());
    b.push_back(0);
    return b;
  }
  Entry text(std::uint16_t tag, std::string_view s) const {
    // The count of a text value includes its terminating zero, so "K" has a count of 2.
    ByteBlock v = ascii(s);
    return Entry{tag, 2, static_cast<std::uint32_t>(v.size()), v};
  }
  Entry short_value(std::uint16_t tag, std::uint16_t v) const { return Entry{tag, 3, 1, u16(v)}; }
  Entry long_value(std::uint16_t tag, std::uint32_t v) const { return Entry{tag, 4, 1, u32(v)}; }

  // Appends a directory and returns its offset, for use in a pointer entry or in set_first_ifd.
  // Entries keep the given order, which lets a test supply unsorted ones.
  std::uint32_t add_ifd(const std::vector<Entry>& entries, std::uint32_t declared_count = 0) {
    const auto at = static_cast<std::uint32_t>(data_.size());
    append(u16(static_cast<std::uint16_t>(declared_count ? declared_count : entries.size())));
    // The long values start after the entry count, 12 bytes per entry and the next-directory
    // offset. For 4 entries at offset 8 that is 8 + 2 + 48 + 4 = 62.
    std::uint32_t values = at + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    ByteBlock area;
    for (const auto& e : entries) {
      append(u16(e.tag));
      append(u16(e.type));
      append(u32(e.count));
      // A value of up to 4 bytes is stored in the entry itself, at the start of the field and
      // filled up with zeros. A longer one goes to the value area and the field holds its offset.
      if (e.value.size() <= 4) {
        ByteBlock v = e.value;
        v.resize(4, 0);
        append(v);
      } else {
        append(u32(values + static_cast<std::uint32_t>(area.size())));
        area.insert(area.end(), e.value.begin(), e.value.end());
      }
    }
    // A zero ends the chain, so further directories can be reached only through pointer entries.
    append(u32(0));
    append(area);
    return at;
  }
  void set_first_ifd(std::uint32_t at) {
    const ByteBlock v = u32(at);
    std::copy(v.begin(), v.end(), data_.begin() + 4);
  }
  // Each call writes the same t.tif, so a second writer in the same folder replaces the file of
  // the first.
  std::optional<FileReader> file(const TempDir& dir) const {
    test::write_file_bytes(dir / "t.tif", std::vector<std::uint8_t>(data_.begin(), data_.end()));
    return FileReader::try_open(dir / "t.tif");
  }
  void append(const ByteBlock& b) { data_.insert(data_.end(), b.begin(), b.end()); }

 private:
  bool le_;
  ByteBlock data_;
};

// Reads a rebuilt block back: the tags of the directory at `offset`, and where it says the
// next directories are.
std::vector<std::uint16_t> tags_at(const ByteBlock& b, bool le, std::uint32_t offset) {
  auto g16 = [&](std::size_t at) { return le ? static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)) : static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); };
  std::vector<std::uint16_t> tags;
  const std::uint16_t n = g16(offset);
  // The tag is the first field of each 12-byte entry, and the entries begin right after the 2-byte
  // count.
  for (std::uint16_t i = 0; i < n; ++i) tags.push_back(g16(offset + 2 + 12 * i));
  return tags;
}

// Returns the last 4 bytes of the entry as one number, which is an offset for long values and the
// value itself for 32-bit ones. A missing tag gives 0xFFFFFFFF, which cannot be mistaken for a
// usable offset.
std::uint32_t value32(const ByteBlock& b, bool le, std::uint32_t ifd, std::uint16_t tag) {
  auto g16 = [&](std::size_t at) { return le ? static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8)) : static_cast<std::uint32_t>((b[at] << 8) | b[at + 1]); };
  const std::uint32_t n = g16(ifd);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    if (g16(e) == tag) return le ? (g16(e + 8) | (g16(e + 10) << 16)) : ((g16(e + 8) << 16) | g16(e + 10));
  }
  return 0xFFFFFFFF;
}

class RebuildBothOrders : public ::testing::TestWithParam<bool> {};

TEST_P(RebuildBothOrders, KeepsPhotoDetailsAndPointsToRealDirectories) {
  const bool le = GetParam();
  TiffWriter w(le);
  const std::uint32_t exif = w.add_ifd({w.text(0x9003, "2024:01:02 03:04:05"), Entry{0x927C, 7, 6, {1, 2, 3, 4, 5, 6}},
                                        w.long_value(0xA005, 0), w.short_value(0x8827, 200)});
  // The two GPS entries are given in falling tag order, so the check further down also shows that
  // the rebuild sorts them.
  const std::uint32_t gps = w.add_ifd({Entry{0x0001, 2, 2, {'N', 0}}, Entry{0x0000, 1, 4, {2, 3, 0, 0}}});
  const std::uint32_t ifd0 = w.add_ifd({w.long_value(0x0100, 10), w.text(0x010F, "Korvane"), w.text(0x0110, "Tester"),
                                        w.short_value(0x0112, 6), w.text(0x0132, "2024:01:02 03:04:05"),
                                        w.long_value(0x8769, exif), w.long_value(0x8825, gps)});
  w.set_first_ifd(ifd0);
  TempDir dir;
  const auto block = read_tiff_exif(w.file(dir));
  ASSERT_TRUE(block.has_value());
  const ByteBlock header = le ? ByteBlock{0x49, 0x49, 0x2A, 0, 8, 0, 0, 0} : ByteBlock{0x4D, 0x4D, 0, 0x2A, 0, 0, 0, 8};
  EXPECT_EQ(ByteBlock(block->begin(), block->begin() + 8), header);
  // The width (0x0100) and the orientation (0x0112) from the input are not carried over.
  EXPECT_EQ(tags_at(*block, le, 8), (std::vector<std::uint16_t>{0x010F, 0x0110, 0x0132, 0x8769, 0x8825}));
  const std::uint32_t exif_at = value32(*block, le, 8, 0x8769);
  const std::uint32_t gps_at = value32(*block, le, 8, 0x8825);
  // MakerNote and the Interoperability pointer are gone; the rest is sorted by tag.
  EXPECT_EQ(tags_at(*block, le, exif_at), (std::vector<std::uint16_t>{0x8827, 0x9003}));
  EXPECT_EQ(tags_at(*block, le, gps_at), (std::vector<std::uint16_t>{0x0000, 0x0001}));
  // Offsets land on even positions and the block ends with the GPS directory.
  EXPECT_EQ(exif_at % 2, 0u);
  // Both GPS values fit into their entries, so nothing follows the directory: 2 bytes of count,
  // two entries and the 4-byte end.
  EXPECT_EQ(block->size(), gps_at + 2 + 12 * 2 + 4u);
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, RebuildBothOrders, ::testing::Values(true, false));

TEST(TiffExif, ResolutionAloneMakesNoBlockButSoftwareDoes) {
  TiffWriter w(true);
  // The rational 72/1 is spelled out in little-endian bytes, so these entries suit only writers
  // created with true, as both here are.
  std::vector<Entry> entries = {Entry{0x011A, 5, 1, {72, 0, 0, 0, 1, 0, 0, 0}}, Entry{0x011B, 5, 1, {72, 0, 0, 0, 1, 0, 0, 0}},
                                w.short_value(0x0128, 2), w.long_value(0x0100, 5)};
  w.set_first_ifd(w.add_ifd(entries));
  TempDir dir;
  EXPECT_FALSE(read_tiff_exif(w.file(dir)).has_value());
  TiffWriter w2(true);
  entries.push_back(w2.text(0x0131, "Korvane"));
  // The directory differs from the first one by a single entry, so the software text alone brings
  // the block about.
  w2.set_first_ifd(w2.add_ifd(entries));
  EXPECT_TRUE(read_tiff_exif(w2.file(dir)).has_value());
}

TEST(TiffExif, DirectoryEntryCeiling) {
  TempDir dir;
  for (const std::uint32_t count : {2000u, 2001u}) {
    TiffWriter w(true);
    std::vector<Entry> entries;
    for (std::uint32_t i = 0; i < count; ++i) entries.push_back(w.text(0x0131, "K"));
    w.set_first_ifd(w.add_ifd(entries));
    // One entry past the ceiling costs the whole block, not just the surplus entry.
    EXPECT_EQ(read_tiff_exif(w.file(dir)).has_value(), count == 2000) << count;
  }
}

TEST(TiffExif, ValueSizesAndTypes) {
  TiffWriter w(true);
  ByteBlock big(65536, 'a');
  ByteBlock too_big(65537, 'b');
  // Of these seven entries four survive. A value of 65536 bytes is still kept, while one byte
  // more, an unsupported type or a count of zero drops the entry.
  const std::uint32_t ifd0 = w.add_ifd({Entry{0x010E, 2, 65536, big}, Entry{0x010F, 2, 65537, too_big},
                                        Entry{0x0110, 16, 1, {1, 2, 3, 4, 5, 6, 7, 8}},  // BigTIFF's 8-byte type
                                        Entry{0x0131, 2, 0, {}}, Entry{0x013B, 2, 5, {'A', 'n', 'n', 'a', 0}},
                                        Entry{0x013C, 2, 3, {'P', 'C', 0}}, Entry{0x8298, 2, 2, {'C', 0}}});
  w.set_first_ifd(ifd0);
  TempDir dir;
  const auto block = read_tiff_exif(w.file(dir));
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(tags_at(*block, true, 8), (std::vector<std::uint16_t>{0x010E, 0x013B, 0x013C, 0x8298}));
  // The 5-byte Artist value follows the 65536-byte description, padded to an even length; the
  // 3-byte HostComputer value sits inline, padded with one zero.
  const std::uint32_t values = 8 + 2 + 12 * 4 + 4;
  EXPECT_EQ(value32(*block, true, 8, 0x010E), values);
  EXPECT_EQ(value32(*block, true, 8, 0x013B), values + 65536);
  // The bytes 'P', 'C', 0, 0 are 0x50, 0x43, 0, 0, read here in little-endian order.
  EXPECT_EQ(value32(*block, true, 8, 0x013C), 0x00004350u);
  EXPECT_EQ((*block)[values + 65536 + 5], 0);
  EXPECT_EQ(block->size(), values + 65536 + 6u);
}

TEST(TiffExif, ShortExifPointerIsNotFollowed) {
  TiffWriter w(true);
  const std::uint32_t exif = w.add_ifd({w.short_value(0x8827, 100)});
  // The 16-bit value holds the true offset of the directory, 8, so it is refused for its type and
  // not for its target.
  w.set_first_ifd(w.add_ifd({w.text(0x010F, "K"), w.short_value(0x8769, static_cast<std::uint16_t>(exif))}));
  TempDir dir;
  const auto block = read_tiff_exif(w.file(dir));
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(tags_at(*block, true, 8), (std::vector<std::uint16_t>{0x010F}));
}

TEST(TiffExif, RepeatedLargeValuesStopAtTheTotalBudget) {
  // 2000 entries all pointing at one 64 KiB value would rebuild to 128 MiB; the rebuild keeps
  // at most 16 MiB of values.
  TiffWriter w(true);
  // The shared value is placed by hand right after the header. add_ifd could not build this file,
  // as it stores a separate copy of the value for each entry.
  const auto value_at = static_cast<std::uint32_t>(8);
  w.append(ByteBlock(65536, 'x'));
  std::vector<Entry> entries;
  const std::uint32_t ifd_at = 8 + 65536;
  ByteBlock raw = w.u16(2000);
  for (int i = 0; i < 2000; ++i) {
    for (const auto& part : {w.u16(0x010E), w.u16(2), w.u32(65536), w.u32(value_at)}) raw.insert(raw.end(), part.begin(), part.end());
  }
  const ByteBlock end = w.u32(0);
  raw.insert(raw.end(), end.begin(), end.end());
  w.append(raw);
  w.set_first_ifd(ifd_at);
  TempDir dir;
  const auto block = read_tiff_exif(w.file(dir));
  ASSERT_TRUE(block.has_value());
  // The final 12 covers the 8-byte header and the 4-byte next-directory offset.
  EXPECT_LE(block->size(), kMaxTiffExifValueTotal + 2 + 12 * 2000 + 12);
  // With 16 MiB of budget and 64 KiB per value, 256 entries remain.
  EXPECT_EQ(tags_at(*block, true, 8).size(), kMaxTiffExifValueTotal / 65536);
}

TEST(TiffExif, BigTiffAndGarbage) {
  TempDir dir;
  // The version number 0x2B marks BigTIFF; classic TIFF has 0x2A. The probe answers Unreadable
  // here, which is different from Absent, the answer for a readable file without pointers.
  test::write_file_bytes(dir / "big.tif", {0x49, 0x49, 0x2B, 0x00, 8, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(read_tiff_exif(FileReader::try_open(dir / "big.tif")).has_value());
  EXPECT_EQ(probe_tiff_metadata_tags(FileReader::try_open(dir / "big.tif")).exifPointer, TiffExifPointer::Unreadable);
  EXPECT_FALSE(read_tiff_exif(std::nullopt).has_value());
  EXPECT_EQ(probe_tiff_metadata_tags(std::nullopt).exifPointer, TiffExifPointer::Unreadable);
}

TEST(TiffProbe, PointersAndIptc) {
  TempDir dir;
  TiffWriter w(false);
  // Tag 33723 holds IPTC data, and its presence is enough for the probe.
  w.set_first_ifd(w.add_ifd({w.text(0x010F, "K"), Entry{33723, 7, 4, {1, 2, 3, 4}}}));
  auto probe = probe_tiff_metadata_tags(w.file(dir));
  EXPECT_EQ(probe.exifPointer, TiffExifPointer::Absent);
  EXPECT_TRUE(probe.hasIptc);
  TiffWriter w2(true);
  // The GPS pointer leads far beyond the end of the file and still counts as present, so the probe
  // does not depend on the directory behind it.
  w2.set_first_ifd(w2.add_ifd({w2.long_value(0x8825, 999999)}));
  probe = probe_tiff_metadata_tags(w2.file(dir));
  EXPECT_EQ(probe.exifPointer, TiffExifPointer::Present);
  EXPECT_FALSE(probe.hasIptc);
}

TEST(TiffTypeSize, Table) {
  // The index is the TIFF type code: type 5, a rational, takes 8 bytes for its two 32-bit numbers.
  // Codes without a supported type give 0, among them 16, whose entry is dropped in
  // ValueSizesAndTypes.
  const std::uint32_t expected[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 0};
  for (std::uint16_t t = 0; t < 17; ++t) EXPECT_EQ(tiff_type_size(t), expected[t]) << t;
}

}  // namespace
}  // namespace korvane
