/*
 * Checks the set of path keys that stand for a run's source files, so that a source is recognised
 * by its link name, by its target and in other spellings. The set for several inputs must equal
 * the union of the sets for each input.
 */
#include "converter/runner/source_keys.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(SourceKeySet, ALinkAndItsTargetBothStandForTheSource) {
  test::TempDir dir;
  fs::create_directories(dir / "Pics");
  test::write_file_text(dir / "Pics" / "Photo.JPG", "x");
  fs::create_symlink(dir / "Pics" / "Photo.JPG", dir / "link.jpg");

  const PathKeySet set = source_key_set(dir / "link.jpg");
  EXPECT_TRUE(set.contains(path_identity_key(dir / "link.jpg")));
  EXPECT_TRUE(path_set_contains(set, dir / "Pics" / "Photo.JPG"));
  EXPECT_TRUE(path_set_contains(set, dir / "Pics" / "." / "photo.jpg")) << "keys ignore letter case";
  EXPECT_FALSE(path_set_contains(set, dir / "Pics" / "Photo.webp"));
}

TEST(SourceKeySet, TheRunSetIsTheUnionOfEachInputsSet) {
  test::TempDir dir;
  test::write_file_text(dir / "a.jpg", "x");
  fs::create_symlink(dir / "a.jpg", dir / "b.jpg");
  // Mixes a file, a link to that file, a path in a missing folder and a relative path, so
  // overlapping keys and unresolvable inputs are covered too.
  const std::vector<fs::path> inputs = {dir / "a.jpg", dir / "b.jpg", dir / "missing" / "c.jpg", "relative.png"};
  PathKeySet expected;
  for (const auto& input : inputs) {
    const PathKeySet one = source_key_set(input);
    expected.insert(one.begin(), one.end());
  }
  EXPECT_EQ(source_key_set(inputs), expected);
}

}  // namespace
}  // namespace korvane
