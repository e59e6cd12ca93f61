/*
 * Exercises the folder scan that gathers pictures for a batch, together with the ordering and
 * file-kind rules it relies on. Tests build a temporary tree, run the scan into an accumulator,
 * then compare the listed paths and the count of unsupported files. The order of the list matters
 * as much as its content, so whole lists are compared. A depth argument of 0 marks the chosen
 * folder, where a read failure is reported; deeper folders that cannot be read are passed over.
 * The permission test runs the scan in a child process under another user.
 */
#include "converter/output/folder_scan.h"

#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "converter/output/file_kinds.h"
#include "converter/output/natural_order.h"
#include "output_test_util.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::touch;

// Shortens paths by text alone and keeps their order, so expected lists stay readable and still
// prove the sorting.
std::vector<std::string> names_of(const std::vector<fs::path>& files, const fs::path& base) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.lexically_relative(base).string());
  return out;
}

ScanAccumulator scan_ok(const fs::path& folder, bool recursive) {
  ScanAccumulator acc;
  Status status = scan_folder_images(folder, recursive, 0, acc);
  // EXPECT is used because a fatal gtest assertion can only return from a void function, and this
  // one returns the accumulator.
  EXPECT_TRUE(status.ok()) << (status.ok() ? "" : error_user_text(status.error()));
  return acc;
}

TEST(NaturalOrder, ComparesLikePeopleCount) {
  struct Case {
    const char* a;
    const char* b;
    int expected;  // sign
  };
  // Runs of digits compare by value and letters without case; the raw bytes decide only when that
  // leaves a tie. So img007b follows img7a because 7 equals 7 and b follows a, while a01 precedes
  // a1 just by the tie-break.
  const Case cases[] = {
      {"IMG1.png", "img2.png", -1},   {"img2.png", "img10.png", -1}, {"A.png", "a.png", -1},
      {"a01.png", "a1.png", -1},      {"a1.png", "a01.png", 1},      {"x", "x", 0},
      {"img007b", "img7a", 1},        {"abc", "ab", 1},              {"ab", "abc", -1},
      {"a99999999999999999999", "a100000000000000000000", -1},  // longer than 64-bit numbers
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", -1},                  // Été before été, by bytes
      {"\xC3\xA9t\xC3\xA9", "f", 1},  // é sorts after f by code point
      {"a\xFF", "a\xFE", 1},          // invalid bytes stay distinct
      {"", "a", -1},
  };
  for (const auto& c : cases) {
    const int got = natural_compare(c.a, c.b);
    // Reduces the result to -1, 0 or 1, as only its sign matters: 5 gives 1 - 0 = 1 and -3 gives 0
    // - 1 = -1.
    EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(FileKinds, SupportedExtensionsAndTempNames) {
  for (const char* ext : {"jpeg", "JFIF", "webp", "TiFf", "avif", "HEIC", "heif", "png", "JPG", "jpe", "gif",
                          "bmp", "ico", "tif"}) {
    EXPECT_TRUE(is_supported_image_extension(ext)) << ext;
  }
  // The whole extension must match, and letters outside ASCII are never folded into a supported
  // one.
  for (const char* ext : {"", "txt", "gz", "jp", "jpegx", "p\xC3\xA9g", "\xE2\x84\xAAif"}) {
    EXPECT_FALSE(is_supported_image_extension(ext)) << ext;
  }
  // The last path component decides. A trailing slash is ignored, but a path ending in ".." or
  // consisting of the root names no temporary file, and neither does a name with invalid UTF-8.
  EXPECT_TRUE(is_temp_output_name("/x/.korvn-0123456789abcdef0123456789abcdef.tmp"));
  EXPECT_TRUE(is_temp_output_name(".korvn-anything.tmp"));
  EXPECT_FALSE(is_temp_output_name("/x/korvn-1.tmp"));
  EXPECT_FALSE(is_temp_output_name("/x/.korvn-\xFF.tmp"));
  EXPECT_FALSE(is_temp_output_name("/"));
  EXPECT_FALSE(is_temp_output_name("/x/.korvn-1.tmp/.."));
  EXPECT_TRUE(is_temp_output_name("/x/.korvn-1.tmp/"));
  EXPECT_FALSE(is_temp_output_name(""));
  // The exact form is stricter: 32 lower-case hex digits between prefix and suffix. The loose form
  // above accepts any valid text there.
  EXPECT_TRUE(is_exact_temp_output_name(".korvn-0123456789abcdef0123456789abcdef.tmp"));
  EXPECT_FALSE(is_exact_temp_output_name(".korvn-0123456789ABCDEF0123456789abcdef.tmp"));
  EXPECT_FALSE(is_exact_temp_output_name(".korvn-0123456789abcdef0123456789abcde.tmp"));
  EXPECT_FALSE(is_exact_temp_output_name(".korvn-0123456789abcdef0123456789abcdef.tmq"));
  // A replacement left by a process killed between its two renames is a whole picture, but
  // no input either.
  for (const char* name : {"/x/a.korvn-tmp-123-0.avif", "x.y.korvn-tmp-1-22.webp", ".korvn-tmp-5-6.png",
                           "name.korvn-tmp-1-2", "a.korvn-tmp-1-2."}) {
    EXPECT_TRUE(is_temp_output_name(name)) << name;
  }
  // Near misses stay ordinary names: both numbers must be present and all digits, and at most one
  // extension may follow, so a name ending in 1-2.tar.gz is not taken.
  for (const char* name : {"a.korvn-tmp-12.avif", "a.korvn-tmp-x-1.avif", "a.korvn-tmp-1-2.tar.gz",
                           "a.korvn-tmp--1.png", "a.korvn-tmp-1-2x.png", "a.korvn-tmp-1-\xFF.png"}) {
    EXPECT_FALSE(is_temp_output_name(name)) << name;
  }
}

TEST(FolderScan, NaturalOrderAndTies) {
  TempDir dir;
  // Created out of order, so the expected list cannot arise from creation order by chance.
  for (const char* name : {"img10.png", "img2.png", "IMG1.png", "a.png", "A.png", "a1.png", "a01.png"}) {
    touch(dir / name);
  }
  const ScanAccumulator acc = scan_ok(dir.path(), false);
  EXPECT_EQ(names_of(acc.files, dir.path()),
            (std::vector<std::string>{"A.png", "a.png", "a01.png", "a1.png", "IMG1.png", "img2.png", "img10.png"}));
  EXPECT_EQ(acc.unsupported, 0u);
}

TEST(FolderScan, CountsOnlyOrdinaryFilesThatAreNotPictures) {
  TempDir dir;
  for (const char* name : {"Photo.JPG", "scan.HEIF", "notes.txt", "Makefile", "archive.tar.gz", "trailing.",
                           ".korvn-0123456789abcdef0123456789abcdef.tmp", ".hidden.jpg", "name\xFF.jpg"}) {
    touch(dir / name);
  }
  fs::create_directory(dir / "sub.png");  // a folder with a picture's name is no picture
  // A pipe with no writer would block whoever opens it for reading, so it must be passed over by
  // type, whatever its name says. It is not counted as unsupported either.
  ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  const ScanAccumulator acc = scan_ok(dir.path(), false);
  EXPECT_EQ(names_of(acc.files, dir.path()), (std::vector<std::string>{"name\xFF.jpg", "Photo.JPG", "scan.HEIF"}));
  EXPECT_EQ(acc.unsupported, 4u);  // notes.txt, Makefile, archive.tar.gz, trailing.
}

TEST(FolderScan, PicturesFirstThenSubFoldersDepthFirst) {
  TempDir dir;
  touch(dir / "top.jpg");
  touch(dir / "sub10" / "z.jpg");
  touch(dir / "sub2" / "b.png");
  touch(dir / "sub2" / "a.png");
  touch(dir / "sub2" / "deeper" / "c.gif");
  touch(dir / "sub2" / "readme.md");
  touch(dir / ".cache" / "hidden.jpg");
  touch(dir / ".cache" / "hidden.txt");
  // Natural order applies to folders too: sub2 comes before sub10, which plain byte order would
  // reverse. The hidden .cache folder is skipped whole, so hidden.txt adds nothing to the count
  // and just readme.md remains.
  const ScanAccumulator recursive = scan_ok(dir.path(), true);
  EXPECT_EQ(names_of(recursive.files, dir.path()),
            (std::vector<std::string>{"top.jpg", "sub2/a.png", "sub2/b.png", "sub2/deeper/c.gif", "sub10/z.jpg"}));
  EXPECT_EQ(recursive.unsupported, 1u);

  const ScanAccumulator flat = scan_ok(dir.path(), false);
  EXPECT_EQ(names_of(flat.files, dir.path()), (std::vector<std::string>{"top.jpg"}));
  EXPECT_EQ(flat.unsupported, 0u);
}

TEST(FolderScan, LinksAreNeitherListedNorCounted) {
  TempDir dir;
  touch(dir / "real" / "pic.jpg");
  touch(dir / "real" / "notes.txt");
  fs::create_symlink(dir / "real" / "pic.jpg", dir / "link.jpg");
  fs::create_symlink(dir / "real" / "notes.txt", dir / "link.txt");
  fs::create_symlink(dir / "real", dir / "linked-folder");
  fs::create_symlink(dir / "missing.jpg", dir / "dangling.jpg");
  const ScanAccumulator acc = scan_ok(dir.path(), true);
  EXPECT_EQ(names_of(acc.files, dir.path()), (std::vector<std::string>{"real/pic.jpg"}));
  // The one counted file is real/notes.txt. Counting link.txt as well would give 2, and following
  // linked-folder would list the same picture twice.
  EXPECT_EQ(acc.unsupported, 1u);
}

TEST(FolderScan, ChosenFolderMayBeALinkAndPathsKeepItsSpelling) {
  TempDir dir;
  touch(dir / "real" / "pic.jpg");
  fs::create_symlink(dir / "real", dir / "alias");
  // The trailing slash checks two things at once: the listed path keeps the alias instead of the
  // real folder, and no second slash is added before the file name.
  const std::string given = (dir / "alias").string() + "/";
  ScanAccumulator acc;
  ASSERT_TRUE(scan_folder_images(given, false, 0, acc).ok());
  ASSERT_EQ(acc.files.size(), 1u);
  EXPECT_EQ(acc.files[0].native(), given + "pic.jpg");
}

TEST(FolderScan, MissingOrNonFolderFailsWithTheSystemCause) {
  TempDir dir;
  touch(dir / "file.jpg");
  struct Case {
    fs::path folder;
    std::string cause;
  };
  const Case cases[] = {
      {dir / "missing", "No such file or directory (os error 2)"},
      {dir / "file.jpg", "Not a directory (os error 20)"},
      {"", "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    ScanAccumulator acc;
    Status status = scan_folder_images(c.folder, true, 0, acc);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(error_user_text(status.error()), "Cannot read folder " + c.folder.string() + ": " + c.cause);
    EXPECT_TRUE(acc.files.empty());
  }
  // Below the chosen folder the same failure passes over silently.
  ScanAccumulator acc;
  // The depth of 1 is the only thing that makes this missing folder acceptable.
  EXPECT_TRUE(scan_folder_images(dir / "missing", true, 1, acc).ok());
}

TEST(FolderScan, NestedSeventyLevelsListsDownToDepthSixtyFour) {
  TempDir dir;
  fs::path level = dir.path();
  // Each level holds one picture and one folder. Depths 0 to 64 are read, which makes 65 pictures,
  // and the levels below are left out without an error.
  for (int depth = 0; depth <= 70; ++depth) {
    touch(level / ("p" + std::to_string(depth) + ".png"));
    level /= "d";
  }
  const ScanAccumulator acc = scan_ok(dir.path(), true);
  ASSERT_EQ(acc.files.size(), 65u);
  EXPECT_EQ(acc.files.back().filename(), "p64.png");
}

TEST(FolderScan, AtMostOneHundredThousandPictures) {
  test::MemoryScratchDir dir;
  // Spread over folders, so the limit is checked across the whole walk.
  for (int f = 0; f < 5; ++f) test::make_empty_pictures(dir.path() / ("f" + std::to_string(f)), f * 20000, 20000);
  ScanAccumulator acc = scan_ok(dir.path(), true);
  EXPECT_EQ(acc.files.size(), 100000u);

  // Five folders of 20000 reach the limit exactly, which is allowed. This picture is listed first,
  // so the count stands at 80001 after four folders and passes the limit in the fifth.
  touch(dir.path() / "one-more.jpg");
  ScanAccumulator over;
  Status status = scan_folder_images(dir.path(), true, 0, over);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(error_user_text(status.error()), "This folder holds more than 100000 images. Choose a smaller folder.");
}

TEST(FolderScan, UnreadableSubFolderIsMissingFromTheResult) {
  // Root ignores permission bits, so the scan has to run as an ordinary user for the closed
  // folders to have any effect.
  if (!test::can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv";
  TempDir dir;
  touch(dir / "a.jpg");
  touch(dir / "locked" / "b.jpg");
  touch(dir / "open" / "c.jpg");
  fs::permissions(dir / "locked", fs::perms::none);
  const auto result = test::run_helper_as_nobody("scan", {dir.path().string()});
  EXPECT_EQ(result.status, 0) << result.err;
  // The locked folder lies below the chosen one, so the scan still succeeds, and b.jpg is missing
  // without any message or count.
  EXPECT_EQ(result.out, (dir / "a.jpg").string() + "\n" + (dir / "open" / "c.jpg").string() + "\nunsupported=0\n");

  fs::permissions(dir.path(), fs::perms::owner_all);  // now the chosen folder is closed to others
  const auto refused = test::run_helper_as_nobody("scan", {dir.path().string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "error=Cannot read folder " + dir.path().string() + ": Permission denied (os error 13)\n");
}

}  // namespace
}  // namespace korvane
