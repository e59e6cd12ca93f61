/*
 * Checks how an input's format is decided from its first bytes, its ftyp brands and its extension,
 * along with the size limit and the bounded file reads. Small builders make the contents in
 * memory. The table-driven cases write them to a temporary directory under a chosen name, because
 * the name and the content can both decide the answer.
 */
#include "converter/decode/format_detection.h"

#include <gtest/gtest.h>

#include "converter/decode/file_reader.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::TempDir;
using test::write_file_bytes;

// From a literal, NUL bytes included.
template <std::size_t N>
std::vector<std::uint8_t> bytes(const char (&text)[N]) {
  // N counts the literal's closing NUL, so N - 1 drops that one and keeps the zeros inside.
  return {text, text + N - 1};
}

// An ftyp box of the given declared size with a major brand and compatible brands.
std::vector<std::uint8_t> ftyp(std::uint32_t declared, const std::string& major, const std::vector<std::string>& compatible) {
  // The size goes in big-endian and exactly as given, not computed from the content, so a test can
  // declare a box shorter or longer than its real bytes.
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(declared >> 24), static_cast<std::uint8_t>(declared >> 16),
                                   static_cast<std::uint8_t>(declared >> 8), static_cast<std::uint8_t>(declared)};
  auto add = [&](std::string_view s) { out.insert(out.end(), s.begin(), s.end()); };
  add("ftyp");
  add(major);
  // The explicit length keeps the four zero bytes of the minor version; without it the view would
  // end at the first NUL and be empty.
  add(std::string_view("\0\0\0\0", 4));
  for (const auto& b : compatible) add(b);
  return out;
}

std::string brand_text(const Brand& b) { return std::string(b.data(), 4); }

TEST(FtypBrands, MajorThenCompatible) {
  // 24 is the true size: 8 bytes of box header, 4 of major brand, 4 of minor version and two
  // compatible brands of 4.
  const auto brands = ftyp_brands(ftyp(24, "mif1", {"heic", "miaf"}));
  ASSERT_EQ(brands.size(), 3u);
  EXPECT_EQ(brand_text(brands[0]), "mif1");
  EXPECT_EQ(brand_text(brands[1]), "heic");
  EXPECT_EQ(brand_text(brands[2]), "miaf");
}

TEST(FtypBrands, DeclaredSizeBelowTwentyGivesMajorOnly) {
  // The first compatible brand takes bytes 16 to 19, so it needs a declared size of at least 20.
  // Sizes 0 and 1, which have special meanings in the box format, get the same answer as any other
  // short size.
  for (std::uint32_t declared : {0u, 1u, 16u, 19u}) {
    const auto brands = ftyp_brands(ftyp(declared, "mif1", {"heic"}));
    ASSERT_EQ(brands.size(), 1u) << declared;
    EXPECT_EQ(brand_text(brands[0]), "mif1");
  }
}

TEST(FtypBrands, SizeIsCappedAtTheHead) {
  // Declares 100 bytes but only two compatible brands are in hand.
  EXPECT_EQ(ftyp_brands(ftyp(100, "avif", {"mif1", "miaf"})).size(), 3u);
}

TEST(FtypBrands, NotAnFtypBox) {
  EXPECT_TRUE(ftyp_brands(bytes("\0\0\0\x18moovmif1")).empty());
  // The literal is split because the f of ftyp is a hex digit and would be read as part of \x18.
  // With 11 bytes the major brand lacks its last character.
  EXPECT_TRUE(ftyp_brands(bytes("\0\0\0\x18" "ftypmif")).empty());  // 11 bytes
}

TEST(CheckInputSize, CeilingIsInclusive) {
  // 2147483648 is 2 to the power 31; that size passes and one byte more is refused.
  EXPECT_TRUE(check_input_size(2147483648ULL).ok());
  const Status refused = check_input_size(2147483649ULL);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(error_user_text(refused.error()),
            "Input file is 2147483649 bytes which exceeds the 2147483648 byte ceiling. Open the file in a dedicated "
            "editor and export a smaller version, then run Korvane on that.");
}

TEST(ReadFileHead, ShortAndEmptyFiles) {
  TempDir dir;
  write_file_bytes(dir / "ten", bytes("0123456789"));
  write_file_bytes(dir / "empty", {});
  // Asking for more than the file holds is no error: the 10 bytes present come back, and an empty
  // file gives an empty head.
  auto ten = read_file_head(dir / "ten", 64);
  ASSERT_TRUE(ten.ok());
  EXPECT_EQ(ten->size(), 10u);
  auto empty = read_file_head(dir / "empty", 64);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  auto part = read_file_head(dir / "ten", 4);
  ASSERT_TRUE(part.ok());
  EXPECT_EQ(*part, bytes("0123"));
  auto missing = read_file_head(dir / "missing", 64);
  ASSERT_FALSE(missing.ok());
  // The bare system message is expected here; format detection puts its own prefix in front of it.
  EXPECT_EQ(error_user_text(missing.error()), "No such file or directory (os error 2)");
}

TEST(FormatName, ShortNames) {
  EXPECT_STREQ(format_name(InputFormat::Jpeg), "jpg");
  EXPECT_STREQ(format_name(InputFormat::Heif), "heic");
  EXPECT_STREQ(format_name(InputFormat::Tiff), "tiff");
  EXPECT_STREQ(format_name(InputFormat::Pnm), "image");
  EXPECT_STREQ(format_name(InputFormat::Qoi), "image");
}

TEST(FormatFromExtension, Table) {
  EXPECT_EQ(format_from_extension("JFIF"), InputFormat::Jpeg);
  EXPECT_EQ(format_from_extension("jpe"), InputFormat::Jpeg);
  EXPECT_EQ(format_from_extension("TIF"), InputFormat::Tiff);
  EXPECT_EQ(format_from_extension("avif"), InputFormat::Avif);
  EXPECT_EQ(format_from_extension("heic"), std::nullopt);  // HEIF has its own test
  EXPECT_EQ(format_from_extension("pnm"), std::nullopt);
  EXPECT_TRUE(is_heif_extension("heif"));
  EXPECT_FALSE(is_heif_extension("HEIC"));  // expects an already lower-cased extension
}

TEST(InputExtension, FullUnicodeAndInvalidUtf8) {
  EXPECT_EQ(input_extension("a/b.JPG"), "jpg");
  // Lower-casing reaches beyond ASCII: C3 89 becomes C3 A9.
  EXPECT_EQ(input_extension("a/b.\xC3\x89XT"), "\xC3\xA9xt");  // É
  // A lone 0xFF is not valid UTF-8, and it makes the whole extension empty instead of dropping one
  // character.
  EXPECT_EQ(input_extension("a/b.j\xffg"), "");
  EXPECT_EQ(input_extension("a/.hidden"), "");
  EXPECT_EQ(input_extension("a/noext"), "");
}

// The name is both the file name on disk and the label in failure messages. A case with no
// expected format has to set error, which is then compared as text.
struct DetectCase {
  const char* name;
  std::vector<std::uint8_t> content;
  std::optional<InputFormat> expected;  // nullopt: the error below
  const char* error = nullptr;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
// bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class Detect : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detect, DecidesFormat) {
  const DetectCase& c = GetParam();
  TempDir dir;
  write_file_bytes(dir / c.name, c.content);
  auto format = detect_input_format(dir / c.name);
  if (c.expected) {
    ASSERT_TRUE(format.ok()) << error_user_text(format.error());
    EXPECT_EQ(*format, *c.expected);
  } else {
    ASSERT_FALSE(format.ok());
    EXPECT_EQ(error_user_text(format.error()), c.error);
  }
}

// These samples hold just a signature and a few bytes after it, enough for detection but not for
// decoding.
const std::vector<std::uint8_t> kPng = bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR");
const std::vector<std::uint8_t> kTiff = bytes("II*\0\x08\0\0\0");
const std::vector<std::uint8_t> kIco = bytes("\0\0\1\0\1\0");
const std::vector<std::uint8_t> kText = bytes("just some text");

INSTANTIATE_TEST_SUITE_P(
    Order, Detect,
    ::testing::Values(
        DetectCase{"mif1-heic.bin", ftyp(24, "mif1", {"heic", "miaf"}), InputFormat::Heif},
        DetectCase{"mif1-avif.bin", ftyp(24, "mif1", {"avif", "miaf"}), InputFormat::Avif},
        DetectCase{"avif-heic.png", ftyp(24, "avif", {"heic", "mif1"}), InputFormat::Avif},
        DetectCase{"heic-major.avif", ftyp(20, "heix", {"avif"}), InputFormat::Heif},
        // Declared size 16: the compatible "heic" behind it is not seen; mif1 alone decides
        // nothing, and the extension gives the answer.
        DetectCase{"short-ftyp.heif", ftyp(16, "mif1", {"heic"}), InputFormat::Heif},
        DetectCase{"short-ftyp.xyz", ftyp(16, "mif1", {"heic"}), std::nullopt, "Unsupported input format: xyz"},
        DetectCase{"png.heic", kPng, InputFormat::Png},
        DetectCase{"heic.png", ftyp(24, "heic", {"mif1"}), InputFormat::Heif},
        DetectCase{"tiff.jpg", kTiff, InputFormat::Tiff},
        DetectCase{"tiff.png", kTiff, InputFormat::Tiff},
        DetectCase{"tiff.dat", kTiff, std::nullopt, "Unsupported input format: dat"},
        DetectCase{"icon.tif", kIco, InputFormat::Ico},
        DetectCase{"icon.dat", kIco, std::nullopt, "Unsupported input format: dat"},
        DetectCase{"damaged.JPG", kText, InputFormat::Jpeg},
        DetectCase{"noext", kText, std::nullopt, "Unsupported input format: "},
        DetectCase{"empty.png", {}, InputFormat::Png},
        DetectCase{"notes.TXT", kText, std::nullopt, "Unsupported input format: txt"},
        DetectCase{"raw.avif", bytes("\0\0\0\x0c" "ftypavif"), InputFormat::Avif},
        DetectCase{"qoi.bmp", bytes("qoifxxxx"), InputFormat::Bmp},
        DetectCase{"pnm.gif", bytes("P6\n1 1\n255\n"), InputFormat::Gif},
        DetectCase{"webp.bin", bytes("RIFF\0\0\0\0WEBPVP8 "), InputFormat::WebP},
        DetectCase{"gif.bin", bytes("GIF87a"), InputFormat::Gif},
        DetectCase{"bmp.bin", bytes("BM"), InputFormat::Bmp},
        DetectCase{"jpeg.bin", bytes("\xff\xd8\xff"), InputFormat::Jpeg}));

TEST(Detect, UnreadableFileSaysFailedToOpen) {
  TempDir dir;
  // The .png extension does not help here: a file that cannot be opened is an error, while an
  // empty one still falls back to its name.
  auto format = detect_input_format(dir / "missing.png");
  ASSERT_FALSE(format.ok());
  EXPECT_EQ(error_user_text(format.error()), "Failed to open input file: No such file or directory (os error 2)");
}

TEST(Detect, NonUtf8NamesWork) {
  TempDir dir;
  // The single byte E9 makes the name invalid as UTF-8, so opening the file must not depend on
  // converting its path to text.
  const std::filesystem::path name = dir.path() / std::string("caf\xe9.png");
  write_file_bytes(name, kPng);
  auto format = detect_input_format(name);
  ASSERT_TRUE(format.ok());
  EXPECT_EQ(*format, InputFormat::Png);
}

TEST(FileReader, WindowStopsReads) {
  TempDir dir;
  write_file_bytes(dir / "f", bytes("0123456789"));
  auto reader = FileReader::open(dir / "f");
  ASSERT_TRUE(reader.ok());
  // The window covers offsets 0 to 5 of a 10-byte file. From offset 2 a read of 5 would end at 7
  // and fails, although the file has the bytes; a read of 4 ends exactly at 6 and works.
  reader->limit_to(6);
  ASSERT_TRUE(reader->seek(2));
  std::uint8_t buf[8] = {};
  EXPECT_FALSE(reader->read_exact(buf, 5).ok());
  // Seeks again so that the next read does not depend on where the failed one left the position.
  ASSERT_TRUE(reader->seek(2));
  ASSERT_TRUE(reader->read_exact(buf, 4).ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "2345");
  EXPECT_FALSE(reader->seek(7));
}

}  // namespace
}  // namespace korvane
