// read_image_info: its checks and error texts, the cache and the fast paths.
#include <gtest/gtest.h>

#include <unistd.h>

#include "converter/info/read_image_info.h"
#include "info_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Asks read_image_info about files and checks the answer, the error text and how much work it
// took. The cache and the two counters are shared by the whole process, so SetUp empties the cache
// and the tests compare the counters with values taken just before a call. A cached answer holds
// while the resolved file, its modification time and its size stay the same, which is why many
// tests set the time by hand after writing.
class ReadImageInfo : public ::testing::Test {
 protected:
  void SetUp() override { test::clear_info_cache(); }
  test::TempDir dir_;
};

// A success becomes a fixed text, so an unexpected one fails the comparison readably and error()
// is not called on a good result.
std::string error_text(const Result<ImageInfo>& result) {
  return result.ok() ? std::string("(no error)") : error_user_text(result.error());
}

TEST_F(ReadImageInfo, RefusesWhatIsNoPictureFileAndNeverCachesIt) {
  // The folder has a picture extension, so its refusal cannot come from the format check.
  fs::create_directory(dir_ / "pics.png");
  test::write_file_text(dir_ / "notes.txt", "text");
  test::write_file_text(dir_ / "noext", "text");
  test::write_file_text(dir_ / "damaged.png", "not a png");
  // Texts ending in "…" are compared up to there (the rest is the decoder's own).
  const struct {
    fs::path path;
    std::string text;
  } cases[] = {
      {dir_ / "missing.png", "File does not exist: \"" + (dir_ / "missing.png").string() + "\""},
      {"a\"b\\c.png", "File does not exist: \"a\\\"b\\\\c.png\""},
      {dir_ / "pics.png", "Path is a folder, not an image: \"" + (dir_ / "pics.png").string() + "\""},
      {dir_ / "notes.txt", "Unsupported input format: txt"},
      {dir_ / "noext", "Unsupported input format: "},
      {dir_ / "damaged.png", "Failed to decode image: …"},
      {dir_ / "notes.txt" / "x.png", "Failed to read file metadata: Not a directory (os error 20)"},
      {fs::path(std::string("a\0b.png", 7)), "Failed to read file metadata: file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string_view ellipsis = "…";
    const bool prefix = c.text.ends_with(ellipsis);
    // The ellipsis is three bytes long in UTF-8, so its size is taken off, not 1. For "Failed to
    // decode image: …" the first 24 characters are compared.
    const std::string expected = prefix ? c.text.substr(0, c.text.size() - ellipsis.size()) : c.text;
    // The second round would show a failure that was stored and then answered differently.
    for (int round = 0; round < 2; ++round) {
      const std::string text = error_text(read_image_info(c.path));
      EXPECT_EQ(prefix ? text.substr(0, expected.size()) : text, expected);
    }
  }
  EXPECT_EQ(test::info_cache_size(), 0u);
}

TEST_F(ReadImageInfo, FileAboveTheInputCeilingIsRefused) {
  const fs::path big = dir_ / "big.png";
  test::write_file_text(big, "");
  // One byte above the ceiling of 2147483648, the smallest size that must be refused.
  fs::resize_file(big, 2147483649ULL);  // sparse
  EXPECT_EQ(error_text(read_image_info(big)),
            "Input file is 2147483649 bytes which exceeds the 2147483648 byte ceiling. Open the file in a dedicated "
            "editor and export a smaller version, then run Korvane on that.");
}

TEST_F(ReadImageInfo, AnUnchangedFileIsAnsweredWithoutReadingItAgain) {
  const fs::path file = test::copy_fixture("png-rgba16.png", dir_.path());
  const auto first = read_image_info(file);
  ASSERT_TRUE(first.ok());
  const auto reads = test::content_reads();
  const auto second = read_image_info(file);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value(), first.value());
  // The second call may look at the file's metadata, but an unchanged counter means that its
  // content was not opened again.
  EXPECT_EQ(test::content_reads(), reads);

  // Content replaced behind the same modification time and size: still the cached answer,
  // so the content was not looked at.
  struct stat st {};
  // Time and size are noted before the rewrite so that both can be restored exactly, nanoseconds
  // included.
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  test::write_file_bytes(file, std::vector<std::uint8_t>(static_cast<std::size_t>(st.st_size), 0x55));
  // Must follow the write, which sets a new modification time of its own.
  test::set_mtime(file, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  const auto third = read_image_info(file);
  ASSERT_TRUE(third.ok());
  // Bytes of 0x55 are no picture, so reading the content would have given an error here.
  EXPECT_EQ(third.value(), first.value());
}

TEST_F(ReadImageInfo, ANewModificationTimeOrSizeReadsTheFileAgain) {
  const fs::path file = test::copy_fixture("png-rgb8.png", dir_.path(), "pic.png");
  test::set_mtime(file, 1700000000, 0);
  ASSERT_TRUE(read_image_info(file).ok());

  // One nanosecond later, now another picture behind the name.
  fs::copy_file(test::info_fixture("png-rgba16.png"), file, fs::copy_options::overwrite_existing);
  // The copy leaves a current time on the file; setting it by hand makes the step exactly one
  // nanosecond.
  test::set_mtime(file, 1700000000, 1);
  auto reads = test::content_reads();
  auto again = read_image_info(file);
  ASSERT_TRUE(again.ok());
  // Exactly one more read: the old entry was not used, and the new answer did not need a second
  // pass.
  EXPECT_EQ(test::content_reads(), reads + 1);
  EXPECT_TRUE(again->hasAlpha);
  EXPECT_EQ(again->bitDepth, 16);

  // Same time, other size.
  fs::copy_file(test::info_fixture("jpeg-orient6.jpg"), file, fs::copy_options::overwrite_existing);
  test::set_mtime(file, 1700000000, 1);
  reads = test::content_reads();
  again = read_image_info(file);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(test::content_reads(), reads + 1);
  // The file is still called pic.png, so the format is taken from the content and not from the
  // extension.
  EXPECT_EQ(again->format, "jpg");
  EXPECT_EQ(again->width, 48u);
  EXPECT_EQ(again->size, fs::file_size(file));
}

// The cache is keyed by the resolved file, while path and name in the reply come from the caller's
// spelling. A cached answer therefore has to be given the new path and name for each call.
TEST_F(ReadImageInfo, SpellingsOfOneFileShareAnEntryButKeepTheirOwnPathAndName) {
  const fs::path file = test::copy_fixture("jpeg-orient6.jpg", dir_.path(), "photo.jpg");
  fs::create_symlink(file, dir_ / "link.jpg");
  const fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  const auto reads = test::content_reads();
  const auto relative = read_image_info("photo.jpg");
  const auto absolute = read_image_info(dir_.path().string() + "//./photo.jpg");
  const auto linked = read_image_info("link.jpg");
  // Put back before the first ASSERT, which could otherwise end the test with the working
  // directory still changed.
  fs::current_path(previous);
  ASSERT_TRUE(relative.ok() && absolute.ok() && linked.ok());
  // Three calls cost one read and leave one entry, because the link and the redundant parts all
  // resolve to photo.jpg.
  EXPECT_EQ(test::content_reads(), reads + 1);
  EXPECT_EQ(test::info_cache_size(), 1u);
  EXPECT_EQ(relative->path, "photo.jpg");
  EXPECT_EQ(absolute->path, dir_.path().string() + "//./photo.jpg");
  EXPECT_EQ(absolute->name, "photo.jpg");
  EXPECT_EQ(linked->path, "link.jpg");
  EXPECT_EQ(linked->name, "link.jpg");
  EXPECT_EQ(linked->width, 48u);
}

TEST_F(ReadImageInfo, DeletingACachedFileIsNoticed) {
  const fs::path file = test::copy_fixture("png-rgb8.png", dir_.path());
  ASSERT_TRUE(read_image_info(file).ok());
  fs::remove(file);
  // The cache still holds an entry for this file, so the error shows that its existence is checked
  // before a stored answer is used.
  EXPECT_EQ(error_text(read_image_info(file)), "File does not exist: \"" + file.string() + "\"");
}

TEST_F(ReadImageInfo, NamesThatAreNoUtf8) {
  const fs::path file = dir_ / "caf\xE9.png";
  fs::copy_file(test::info_fixture("png-rgb8.png"), file);
  const auto info = read_image_info(file);
  ASSERT_TRUE(info.ok());
  // The byte 0xE9 alone is not valid UTF-8. In the path it becomes the replacement character
  // U+FFFD, written as EF BF BD, while the name is left empty.
  EXPECT_EQ(info->path, dir_.path().string() + "/caf\xEF\xBF\xBD.png");
  EXPECT_EQ(info->name, "");
}

// Header facts only: pictures are never decoded when their header tells enough.
TEST_F(ReadImageInfo, HeadersAnswerWithoutDecodingThePixels) {
  // One file for each kind of header. The read counter must rise by one for each, which shows that
  // the answer did not come from the cache, while the decode counter stays where it was.
  for (const char* name : {"jpeg-large-orient6.jpg", "jpeg-12bit-header.jpg", "png-rgba16.png", "webp-lossy.webp",
                           "tiff-orient6.tif", "gif.gif", "bmp.bmp", "ico.ico", "avif-12-irot1.avif",
                           "heif-irot1.heic", "heif-10.heic"}) {
    SCOPED_TRACE(name);
    const auto decodes = test::full_decodes();
    const auto reads = test::content_reads();
    ASSERT_TRUE(read_image_info(test::info_fixture(name)).ok());
    EXPECT_EQ(test::content_reads(), reads + 1);
    EXPECT_EQ(test::full_decodes(), decodes);
  }
  // The loop has already asserted that this file succeeds, so the result is used without another
  // check.
  const auto large = read_image_info(test::info_fixture("jpeg-large-orient6.jpg"));
  EXPECT_EQ(large->width, 3000u);
  EXPECT_EQ(large->height, 4000u);
}

TEST_F(ReadImageInfo, HeadersThatDoNotTellAreDecoded) {
  const auto decodes = test::full_decodes();
  // The scan starts before any frame header: only the decoder can judge it (and refuses it).
  EXPECT_TRUE(error_text(read_image_info(test::info_fixture("jpeg-scan-first.jpg"))).starts_with("Failed to decode image: "));
  // The counter rises although the decoder refuses the file, so it counts attempts and not only
  // successful decodes.
  EXPECT_EQ(test::full_decodes(), decodes + 1);
}

}  // namespace
}  // namespace korvane
