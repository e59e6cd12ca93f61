/*
 * Checks the text keys used to tell whether two paths mean the same place, and the helpers that
 * split a path and name an output file. A key is made by resolving what exists on disk, appending
 * the missing names and lowercasing the result, so the key tests build real folders and a link
 * first. The last test needs no files, as it works on path text alone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/output_placement.h"
#include "cli/path_key.h"
#include "cli/path_parent.h"
#include "converter/paths/key_text.h"
#include "cli_test_support.h"
#include "support/test_support.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;
using korvane::test::TempDir;

TEST(PathKey, SpellingsOfOneFolderGiveOneKey) {
  TempDir dir;
  // Makes the relative spellings below start in the temporary folder. Being declared after dir, it
  // is destroyed before it.
  test::ScopedCurrentDir cwd(dir.path());
  test::make_folder("Pics/inner");
  const std::string key = path_key("Pics");
  EXPECT_EQ(key, lowercase_key_text(fs::canonical("Pics").native()));
  // On a file system that tells case apart, "PICS" does not exist. Its key is then the existing
  // parent plus the lowercased missing name, which equals the key of the real "Pics".
  for (const char* spelling : {"./Pics/", "PICS", "pics//", "Pics/inner/..", "Pics/./"}) {
    EXPECT_EQ(path_key(spelling), key) << spelling;
  }
  EXPECT_EQ(path_key(fs::absolute("Pics")), key);
  // The root's key is empty, the same as for an empty path, so keys alone cannot tell these two
  // apart.
  EXPECT_EQ(path_key("/"), "");
  EXPECT_EQ(path_key(""), "");
  EXPECT_EQ(path_key("/../tmp"), path_key("/tmp"));
}

TEST(PathKey, MissingTrailingNamesFollowTheDeepestExistingFolder) {
  TempDir dir;
  test::make_folder(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  // The link is replaced by its target before the missing names are added, giving
  // ".../real/new/deeper" and not ".../link/new/deeper".
  EXPECT_EQ(path_key(dir / "link" / "New" / "Deeper"),
            lowercase_key_text(fs::canonical(dir / "real").native() + "/new/deeper"));
  EXPECT_TRUE(same_path_key(dir / "link" / "a.PNG", dir / "real" / "A.png"));
  EXPECT_FALSE(same_path_key(dir / "real" / "a.png", dir / "real" / "a.png.png"));
}

// A bare name has an empty parent, whereas the root has none at all, hence nullopt. For output
// names just the last extension is swapped, a leading dot belongs to the name, and a path ending
// in ".." falls back to "output".
TEST(PathParts, ParentsAndOutputNames) {
  EXPECT_EQ(path_parent("a.png"), "");
  EXPECT_EQ(path_parent("/a.png"), "/");
  EXPECT_EQ(path_parent("x//y/./z.png"), "x/y");
  EXPECT_EQ(path_parent("./z.png"), ".");
  EXPECT_EQ(path_parent("/"), std::nullopt);
  EXPECT_EQ(output_file_name("dir/holiday.photo.JPG", OutputFormat::Webp), fs::path("holiday.photo.webp"));
  EXPECT_EQ(output_file_name(".hidden", OutputFormat::Webp), fs::path(".hidden.webp"));
  EXPECT_EQ(output_file_name("x/..", OutputFormat::Png), fs::path("output.png"));
  EXPECT_EQ(output_file_name("a.", OutputFormat::Png), fs::path("a.png"));
}

}  // namespace
}  // namespace korvane::cli
