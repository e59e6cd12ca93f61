/*
 * Checks which files a folder stands for when it is given as an input, and in which order. Each
 * test builds a small tree in a temporary folder, runs the collector on it and compares the result
 * with an exact list, so both a wrong choice and a wrong order fail. Most tests go through one
 * helper that strips the temporary folder from the paths; the depth, failure and placement tests
 * call the collectors directly. The files hold no picture data, so the choice rests on names and
 * file types.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/folder_expansion.h"
#include "cli_test_support.h"
#include "support/test_support.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;
using korvane::test::TempDir;
using test::make_folder;
using test::write_sized_file;

std::vector<std::string> listed_under(const fs::path& folder, bool recursive) {
  std::vector<fs::path> found;
  collect_folder_images(folder, recursive, 0, found);
  std::vector<std::string> relative;
  for (const fs::path& path : found) {
    // rfind with position 0 can match only at the start, so a result of 0 means the path has the
    // folder as its prefix.
    EXPECT_EQ(path.native().rfind(folder.native(), 0), 0u) << "listed paths begin with the folder as given";
    relative.push_back(path.lexically_relative(folder).native());
  }
  return relative;
}

TEST(FolderExpansion, OrderByRawBytesAndPictureExtensionsOnly) {
  TempDir dir;
  for (const char* name : {"b.png", "A.png", "a.png", "a.png.txt", "photo.JPG", "scan.Tiff", "icon.ICO", "x.jfif",
                           "photo.jpg.bak", "raw.cr2", ".png", ".thumb.jpg", "noext", "a.", "\xff.webp",
                           "z.h\xe9ic", "b.korvn-tmp-77-0.png", ".korvn-0123456789abcdef0123456789abcdef.tmp"}) {
    write_sized_file(dir / name, 10);
  }
  make_folder(dir / "a");
  write_sized_file(dir / "a" / "inner.png", 10);
  // ".png" is missing because a leading dot starts a name, not an extension, and both ".korvn-"
  // names are temporaries. Bytes compare as unsigned, which puts "\xff.webp" last.
  EXPECT_EQ(listed_under(dir.path(), false),
            (std::vector<std::string>{".thumb.jpg", "A.png", "a.png", "b.png", "icon.ICO", "photo.JPG", "scan.Tiff",
                                      "x.jfif", "\xff.webp"}));
}

TEST(FolderExpansion, RecursiveListsSubFoldersWhereTheyStand) {
  TempDir dir;
  for (const char* name : {"b.png", "A.png", "a.png"}) write_sized_file(dir / name, 10);
  make_folder(dir / "a" / "deeper");
  write_sized_file(dir / "a" / "x.gif", 10);
  write_sized_file(dir / "a" / "deeper" / "y.bmp", 10);
  make_folder(dir / "empty");
  // The folder "a" sorts by its bare name, a prefix of "a.png", so its content comes first.
  // Sorting whole paths would reverse this, as '.' (0x2E) is below '/' (0x2F).
  EXPECT_EQ(listed_under(dir.path(), true),
            (std::vector<std::string>{"A.png", "a/deeper/y.bmp", "a/x.gif", "a.png", "b.png"}));
  EXPECT_EQ(listed_under(dir.path(), false), (std::vector<std::string>{"A.png", "a.png", "b.png"}));
  EXPECT_TRUE(listed_under(dir / "empty", true).empty());
}

TEST(FolderExpansion, LinksToFoldersAreNeverEnteredLinksToPicturesAreTaken) {
  TempDir dir;
  make_folder(dir / "real");
  write_sized_file(dir / "real" / "r.png", 10);
  const fs::path input = dir / "in";
  make_folder(input);
  fs::create_directory_symlink(dir / "real", input / "linked-folder");
  fs::create_symlink(dir / "real" / "r.png", input / "linked.png");
  fs::create_symlink(dir / "missing.png", input / "broken.png");
  // Following this link would lead back into the same folder again and again.
  fs::create_directory_symlink(input, input / "loop");
  fs::create_symlink(dir / "real", input / "folder-link.png");  // a link to a folder named like a picture
  EXPECT_EQ(listed_under(input, true), (std::vector<std::string>{"linked.png"}));
}

TEST(FolderExpansion, ListsDownToSixtyFourLevels) {
  TempDir dir;
  fs::path level = dir.path();
  // Writes p0.png to p66.png, one per level; p65 and p66 lie below the limit and must be left out.
  for (int depth = 0; depth <= 66; ++depth) {
    write_sized_file(level / ("p" + std::to_string(depth) + ".png"), 1);
    level /= "d";
    make_folder(level);
  }
  std::vector<fs::path> found;
  collect_folder_images(dir.path(), true, 0, found);
  ASSERT_EQ(found.size(), 65u);  // levels 0 to 64
  // At each level the folder "d" sorts before "p…", so the deepest picture is listed first and the
  // top one last.
  EXPECT_EQ(found.back().filename(), "p0.png");
  EXPECT_EQ(found.front().filename(), "p64.png");
}

TEST(FolderExpansion, UnreadableOrMissingFoldersGiveNothing) {
  TempDir dir;
  std::vector<fs::path> found;
  collect_folder_images(dir / "missing", true, 0, found);
  write_sized_file(dir / "file.png", 1);
  // A picture given in place of a folder adds nothing; it is not listed as itself.
  collect_folder_images(dir / "file.png", true, 0, found);
  EXPECT_TRUE(found.empty());
}

TEST(FolderExpansion, PlacedListingKeepsTheRelativeFolder) {
  TempDir dir;
  make_folder(dir / "s" / "t");
  write_sized_file(dir / "s" / "t" / "a.png", 1);
  write_sized_file(dir / "top.png", 1);
  std::vector<FolderImage> found;
  collect_folder_images_placed(dir.path(), true, found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].relative_folder, fs::path("s") / "t");
  // A picture directly in the listed folder has an empty relative folder, not ".".
  EXPECT_EQ(found[1].relative_folder, fs::path());
}

}  // namespace
}  // namespace korvane::cli
