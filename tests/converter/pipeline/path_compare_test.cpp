/*
 * Checks how paths are compared when the same place can be spelled in several ways: by letter
 * case, trailing slashes, dots or symbolic links. The first two tests use made-up absolute paths,
 * and the others build real folders and links.
 */
#include "converter/pipeline/path_compare.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace korvane {
namespace {

TEST(PathIsInside, ComparesWholeNames) {
  // A plain text prefix check would accept this one, since /a/bc starts with /a/b.
  EXPECT_FALSE(path_is_inside("/a/bc", "/a/b"));
  EXPECT_TRUE(path_is_inside("/a/b/c", "/a/b"));
  EXPECT_FALSE(path_is_inside("/a/b", "/a/b"));
  EXPECT_FALSE(path_is_inside("/a/b/", "/a/b"));
  EXPECT_TRUE(path_is_inside("/a/b/c/d", "/a/B/"));
  EXPECT_FALSE(path_is_inside("/a", "/a/b"));
}

TEST(PathIsInside, EveryPathButTheRootIsInsideTheRoot) {
  EXPECT_TRUE(path_is_inside("/a", "/"));
  EXPECT_TRUE(path_is_inside("/a/b/c", "/"));
  EXPECT_FALSE(path_is_inside("/", "/"));
}

TEST(PathIsInside, ResolvesLinksAndDots) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "real" / "sub");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_TRUE(path_is_inside(dir / "link" / "sub" / "file.png", dir / "real"));
  // Neither x nor new.png exists, so paths have to resolve even when parts of them are missing.
  EXPECT_TRUE(path_is_inside(dir / "real" / "x" / ".." / "sub" / "new.png", dir / "link" / "."));
  // The two steps up lead out of real, to a sibling named other.
  EXPECT_FALSE(path_is_inside(dir / "real" / "sub" / ".." / ".." / "other", dir / "real"));
}

TEST(PathsEqualNormalized, IgnoresSpellingAndLetterCase) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "pics");
  std::filesystem::create_directory_symlink(dir / "pics", dir / "link");
  EXPECT_TRUE(paths_equal_normalized(dir / "pics" / "a.png", dir / "PICS" / "." / "A.PNG"));
  EXPECT_TRUE(paths_equal_normalized(dir / "link" / "a.png", dir / "pics" / "x" / ".." / "a.png"));
  EXPECT_TRUE(paths_equal_normalized(dir / "pics" / "", dir / "pics"));
  EXPECT_FALSE(paths_equal_normalized(dir / "pics" / "a.png", dir / "pics" / "a.jpg"));
}

}  // namespace
}  // namespace korvane
